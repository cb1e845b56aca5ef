// The Track API under /api/track/: boards, categories, items, and (current servers) activity,
// people, reports, settings and icons.

#include "app.hpp"
#include "routes/auth.hpp"
#include "routes/conditional.hpp"
#include "routes/wire.hpp"
#include "services/errors.hpp"
#include "services/ids.hpp"
#include "util/crypto.hpp"

namespace track {

namespace {
using http::verb;
using nlohmann::json;

constexpr const char* kApi = "/api/track/";
// Handed to the client by session_answer. The encoded `next` is /track/, so signing in leads back
// to the app.
constexpr const char* kSignInUrl = "/login/?next=%2Ftrack%2F";
constexpr const char* kAccountUrl = "/account/";
constexpr const char* kSignOutUrl = "/logout/";

// `index` picks the placeholder in the route's path, counted from 0. Text that is no id is
// answered like an id that does not exist. The code after the test relies on not_found leaving by
// an exception.
Id path_id(const Exchange& ex, std::size_t index = 0) {
    const auto id = parse_id(ex.params.at(index));
    if (!id) not_found();
    return *id;
}

// The two failures differ: a missing parameter is refused by name, as in "boardId is required.",
// while one that is present but no id is answered as not found.
Id query_id(const Exchange& ex, const char* key) {
    const auto it = ex.query.find(key);
    if (it == ex.query.end()) refuse_field(key, std::string(key) + " is required.");
    const auto id = parse_id(it->second);
    if (!id) not_found();
    return *id;
}

Response ok(const Exchange& ex, const json& body) {
    return json_response(ex.req, http::status::ok, body);
}
Response created(const Exchange& ex, const json& body) {
    return json_response(ex.req, http::status::created, body);
}
Response no_content(const Exchange& ex) {
    return empty_response(ex.req, http::status::no_content);
}

// Uses identify instead of require_caller, because a client asks this before it knows whether
// anyone is signed in. The answer starts as the signed-out one and is filled in only when a caller
// is found, so its keys are the same in both cases.
json session_answer(Services& s, const Exchange& ex) {
    json out = {{"signedIn", false},         {"account", nullptr},
                {"signInUrl", kSignInUrl},   {"accountUrl", kAccountUrl},
                {"signOutUrl", kSignOutUrl}, {"signOutCsrfCookie", kCsrfCookie}};
    if (const auto who = identify(s.accounts, ex)) {
        const Account& a = who->caller.account;
        out["signedIn"] = true;
        // accountId and id carry the same value. Ids go out as text, as JavaScript numbers lose
        // exactness above 2^53. The name falls back to the user name when no display name is set.
        out["account"] = {{"accountId", id_text(a.id)},
                          {"id", id_text(a.id)},
                          {"username", a.name},
                          {"name", a.display_name.empty() ? a.name : a.display_name},
                          {"email", a.email}};
    }
    return out;
}

// Every handler here calls require_caller before it reads the path, the query or the body, so a
// request without a caller is turned away first. `c` then goes to the service with each call. `s`
// is held by reference and must outlive the router.
void add_boards(Router& r, Services& s) {
    const std::string p = kApi;
    r.add(verb::get, p + "boards/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        auto listing = s.boards.list(c);
        const bool older = s.env.older();
        // An older server sends no tag, so an empty one is passed. The list is built by a function
        // that refers to `listing` and `older`, so it has to run before this handler returns.
        return conditional_json(ex, older ? "" : listing.etag, [&] {
            json list = json::array();
            for (const auto& v : listing.boards)
                list.push_back(wire::board(v, s.boards.archives_at(v), older));
            return list;
        });
    });
    r.add(verb::post, p + "boards/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        const auto v = s.boards.create(c, ex.json_body());
        return created(ex, wire::board(v, s.boards.archives_at(v), s.env.older()));
    });
    r.add(verb::patch, p + "boards/{}/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        // C++ does not fix the order in which arguments are evaluated. When both the path id and
        // the body are bad, either error may be the one reported.
        const auto v = s.boards.update(c, path_id(ex), ex.json_body());
        return ok(ex, wire::board(v, s.boards.archives_at(v), s.env.older()));
    });
    r.add(verb::post, p + "boards/{}/archive/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        const auto v = s.boards.archive(c, path_id(ex));
        return ok(ex, wire::board(v, s.boards.archives_at(v), s.env.older()));
    });
    r.add(verb::post, p + "boards/{}/restore/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        const auto v = s.boards.restore(c, path_id(ex));
        return ok(ex, wire::board(v, s.boards.archives_at(v), s.env.older()));
    });
    r.add(verb::post, p + "boards/{}/categories/order/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        // Answers 204 without the new order, so the client keeps the order it sent.
        s.categories.order(c, path_id(ex), ex.json_body());
        return no_content(ex);
    });
}

void add_categories(Router& r, Services& s) {
    const std::string p = kApi;
    r.add(verb::get, p + "categories/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        json list = json::array();
        for (const auto& cat : s.categories.list(c))
            list.push_back(wire::category(cat));
        return ok(ex, list);
    });
    r.add(verb::post, p + "categories/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        return created(ex, wire::category(s.categories.create(c, ex.json_body())));
    });
    r.add(verb::patch, p + "categories/{}/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        return ok(ex, wire::category(s.categories.rename(c, path_id(ex), ex.json_body())));
    });
    r.add(verb::delete_, p + "categories/{}/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        // A missing moveTo and an empty one, as in "?moveTo=", both leave move_to unset. Text that
        // is no id is refused instead of being taken as unset, so a mistyped target does not turn
        // into a delete without one.
        std::optional<Id> move_to;
        if (const auto it = ex.query.find("moveTo"); it != ex.query.end() && !it->second.empty()) {
            move_to = parse_id(it->second);
            if (!move_to) refuse_field("moveTo", "Choose another category of the same board.");
        }
        // The result carries the categories and the number of moved items, so the client can
        // redraw the board without another read.
        const auto d = s.categories.remove(c, path_id(ex), move_to);
        json cats = json::array();
        for (const auto& cat : d.categories)
            cats.push_back(wire::category(cat));
        return ok(ex, {{"deletedCategoryId", id_text(d.category_id)},
                       {"movedItems", d.moved_items},
                       {"categories", cats}});
    });
}

// A write's changes to item lists, for a client that holds a list to follow them (an older
// server gives none).
json item_lists(const std::vector<Items::ListChange>& lists, bool older) {
    json out = json::array();
    // One entry for each changed list: the items to put in, the ids to take out, and the before
    // and after values passed on as they are. A client can tell from them whether the list it
    // holds is the one the change starts from.
    for (const auto& list : lists) {
        json items = json::array();
        for (const auto& [item, progress] : list.items)
            items.push_back(wire::item(item, progress, older));
        json removed = json::array();
        for (const Id id : list.removed)
            removed.push_back(id_text(id));
        out.push_back({{"boardId", id_text(list.board_id)},
                       {"before", list.before},
                       {"after", list.after},
                       {"items", items},
                       {"removed", removed}});
    }
    return out;
}

void add_items(Router& r, Services& s) {
    const std::string p = kApi;
    // A list's text depends on the list alone, not on which member reads it.
    auto kept = std::make_shared<KeptBodies>();
    // `kept` is captured by value as a shared pointer, so copies of the handler share one store
    // and it lives as long as the route.
    r.add(verb::get, p + "items/", [&s, kept](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        const Id board_id = query_id(ex, "boardId");
        const bool older = s.env.older();
        // The tag is written from the same listing that fills the body. If the list changes after
        // the etag call below, the body still goes with its own tag and not with the earlier one.
        const auto make = [&](std::string& tag) {
            auto listing = s.items.list(c, board_id);
            tag = listing.etag;
            json list = json::array();
            for (const auto& i : listing.items)
                list.push_back(wire::item(i, listing.progress.at(i.id), older));
            return list;
        };
        // An older server neither tags nor keeps the list. It is built afresh through the same
        // function, and the tag that function writes is dropped.
        if (older) {
            std::string untagged;
            return conditional_json(ex, "", [&] { return make(untagged); });
        }
        // The tag alone decides a conditional read, so an unchanged list reads no items.
        return conditional_kept(ex, *kept, id_text(board_id), s.items.etag(c, board_id), make);
    });
    // The new item's fields are at the top level of the answer, with itemLists added beside them
    // only when there are list changes. PATCH differs: it puts the item under "item".
    r.add(verb::post, p + "items/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        const auto w = s.items.create(c, ex.json_body());
        json answer = wire::item(w.item, w.progress, s.env.older());
        if (!w.lists.empty()) answer["itemLists"] = item_lists(w.lists, s.env.older());
        return created(ex, answer);
    });
    // The fixed name does not compete with "items/{}/", which is registered here for PATCH and
    // DELETE but not for GET.
    r.add(verb::get, p + "items/elvo-list/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        json list = json::array();
        for (const auto& t : s.items.candidates(c))
            list.push_back(wire::todo(t));
        return ok(ex, list);
    });
    r.add(verb::patch, p + "items/{}/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        const auto w = s.items.patch(c, path_id(ex), ex.json_body());
        json answer = {{"item", wire::item(w.item, w.progress, s.env.older())}};
        if (!w.lists.empty()) answer["itemLists"] = item_lists(w.lists, s.env.older());
        return ok(ex, answer);
    });
    r.add(verb::delete_, p + "items/{}/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        s.items.remove(c, path_id(ex));
        return no_content(ex);
    });
    r.add(verb::post, p + "items/{}/move/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        const auto w = s.items.move(c, path_id(ex), ex.json_body());
        // Two shapes of success: 204 with no body when there are no list changes to report, else
        // 200 with itemLists. A client must not expect a body from every move.
        if (w.lists.empty()) return no_content(ex);
        return ok(ex, {{"itemLists", item_lists(w.lists, s.env.older())}});
    });
    r.add(verb::post, p + "items/{}/link-elvo-list/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        s.items.link(c, path_id(ex), ex.json_body());
        return no_content(ex);
    });
    r.add(verb::post, p + "items/{}/unlink-elvo-list/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        s.items.unlink(c, path_id(ex));
        return no_content(ex);
    });
}

// Routes an older server does not have; without them it answers the HTML 404.
void add_current_only(Router& r, Services& s) {
    const std::string p = kApi;
    r.add(verb::get, p + "items/{}/activity/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        json events = json::array();
        // The flag is false for one item's events and true for the whole board's, further down.
        for (const auto& e : s.items.activity(c, path_id(ex)))
            events.push_back(wire::event(e, false));
        return ok(ex, {{"events", events}});
    });
    r.add(verb::get, p + "boards/{}/people/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        json people = json::array();
        for (const auto& person : s.team.people(c, path_id(ex)))
            people.push_back(wire::person(person));
        return ok(ex, {{"people", people}});
    });
    r.add(verb::post, p + "boards/{}/members/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        // wire::person takes the same value that the people listing gives, so a bare member is
        // wrapped with its two other parts empty. The client thus gets the same shape from the
        // list, the add and the role change.
        return created(ex, wire::person({s.members.add(c, path_id(ex), ex.json_body()), {}, {}}));
    });
    r.add(verb::patch, p + "boards/{}/members/{}/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        // The first placeholder is the board and the second the member: "boards/7/members/12/"
        // gives 7 and 12.
        const auto m = s.members.change_role(c, path_id(ex), path_id(ex, 1), ex.json_body());
        return ok(ex, wire::person({m, {}, {}}));
    });
    r.add(verb::delete_, p + "boards/{}/members/{}/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        s.members.remove(c, path_id(ex), path_id(ex, 1));
        return no_content(ex);
    });
    r.add(verb::get, p + "boards/{}/activity/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        // No limit means 100, and a larger number than 500 is cut down rather than refused: 9000
        // gives 500. The cut is made in Id, before the cast, so a very large number does not lose
        // its upper bits on the way to int.
        int limit = 100;
        if (const auto it = ex.query.find("limit"); it != ex.query.end()) {
            const auto n = parse_id(it->second);
            if (!n) refuse_field("limit", "limit is a whole number from 1 to 500.");
            limit = static_cast<int>(std::min<Id>(*n, 500));
        }
        json events = json::array();
        for (const auto& e : s.team.board_activity(c, path_id(ex), limit))
            events.push_back(wire::event(e, true));
        return ok(ex, {{"events", events}});
    });
    r.add(verb::get, p + "boards/{}/report/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        const auto it = ex.query.find("weeks");
        // No weeks means 4. Here a number that is too large is refused, not cut: 52 passes and 53
        // does not. The test for an unreadable number comes first, since *weeks may be read only
        // when there is a value.
        const auto weeks = it == ex.query.end() ? std::optional<Id>(4) : parse_id(it->second);
        if (!weeks || *weeks > 52) refuse_field("weeks", "Choose 2, 4, 8 or 12 weeks.");
        return ok(ex, wire::report(s.team.report(c, path_id(ex), static_cast<int>(*weeks))));
    });
    r.add(verb::get, p + "settings/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        return ok(ex, {{"autoArchiveBoards", s.settings.auto_archive(c)}});
    });
    r.add(verb::patch, p + "settings/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        // Answers with what update returns, in the same shape as the GET, so the client can take
        // it as the new state.
        return ok(ex, {{"autoArchiveBoards", s.settings.update(c, ex.json_body())}});
    });
    r.add(verb::get, p + "icons/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        json icons = json::array();
        for (const auto& i : s.icons.recent(c))
            icons.push_back(wire::icon(i));
        return ok(ex, {{"icons", icons}});
    });
    r.add(verb::post, p + "icons/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        return created(ex, wire::icon(s.icons.upload(c, ex.json_body())));
    });
    r.add(verb::get, p + "icons/{}/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        const Icon icon = s.icons.get(c, path_id(ex));
        // With "base64" exactly, the icon comes as JSON for a client that wants text; any other
        // value gives the raw bytes.
        if (const auto it = ex.query.find("encoding");
            it != ex.query.end() && it->second == "base64")
            return ok(ex, {{"contentType", icon.content_type}, {"data", base64(icon.bytes)}});
        // Built by hand because the body is raw bytes with the icon's own content type, not JSON.
        // Keep-alive and the payload length therefore have to be set here too.
        Response res{http::status::ok, ex.req.version()};
        res.set(http::field::content_type, icon.content_type);
        // An image opened on its own must never run script, whatever it holds.
        res.set("Content-Security-Policy",
                "sandbox; default-src 'none'; style-src 'unsafe-inline'");
        // The browser keeps to the stored content type and does not guess another one from the
        // bytes.
        res.set("X-Content-Type-Options", "nosniff");
        // A fixed name, so no text from the upload gets into this header.
        res.set(http::field::content_disposition, "inline; filename=\"icon\"");
        // 31536000 seconds is 365 days, and immutable tells the browser not to ask again in that
        // time. The bytes under an icon id must therefore not change; a new picture needs a new
        // id. A browser may go on showing a removed icon from its own cache. private keeps shared
        // caches from storing it.
        res.set(http::field::cache_control, "private, max-age=31536000, immutable");
        res.set(http::field::vary, "Origin");
        res.keep_alive(ex.req.keep_alive());
        res.body() = icon.bytes;
        // Must follow the body, as it sets Content-Length from it.
        res.prepare_payload();
        return res;
    });
    r.add(verb::delete_, p + "icons/{}/", [&s](Exchange& ex) {
        const Caller c = require_caller(s.accounts, ex);
        s.icons.remove(c, path_id(ex));
        return no_content(ex);
    });
}
} // namespace

// older() is read once here to decide which routes exist, while the handlers read it again on each
// request to choose the shape of an answer. A change of that setting after this call would alter
// the answers but not the routes.
void add_track_api(Router& r, Services& s) {
    r.add(verb::get, std::string(kApi) + "session/",
          [&s](Exchange& ex) { return ok(ex, session_answer(s, ex)); });
    add_boards(r, s);
    add_categories(r, s);
    add_items(r, s);
    if (!s.env.older()) add_current_only(r, s);
}

} // namespace track
