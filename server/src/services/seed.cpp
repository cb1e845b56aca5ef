/*
 * Turns a JSON description into stored accounts, boards with nested items, to-dos and samples,
 * inside one storage write per load. load_seed and ensure_demo each hand the transaction's repo to
 * a Loader, while demo_seed only builds a description and stores nothing. Accounts come first
 * because boards and to-dos look them up by name, and boards come before samples, which find
 * theirs by title. The ids given out gather in one JSON object along the way; samples read it back
 * and load_seed returns it.
 */
#include "services/seed.hpp"

#include "services/boards.hpp"
#include "services/errors.hpp"
#include "services/ids.hpp"
#include "services/journal.hpp"
#include "util/crypto.hpp"

namespace track {

namespace {
using nlohmann::json;

// Raised for a value of the wrong shape or a name that leads nowhere. As a std::runtime_error it
// is caught by the same handler as the plain one load_seed throws.
struct SeedError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A missing key and an explicit null both give the fallback, but an empty string is returned as it
// is. Without a fallback an absent key reads as empty, so a caller that needs a value has to check
// for it, as account does.
std::string text(const json& j, const char* key, const std::string& fallback = {}) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return fallback;
    if (!it->is_string()) throw SeedError(std::string("seed: ") + key + " must be text");
    return it->get<std::string>();
}

// Here an empty string also means the fallback, which is returned unparsed. Other values are
// parsed and written again with iso, so that times share one spelling: board and item compare them
// as strings with std::max.
std::string time_text(const json& j, const char* key, const std::string& fallback) {
    const std::string t = text(j, key);
    if (t.empty()) return fallback;
    const auto parsed = parse_iso(t);
    if (!parsed) throw SeedError(std::string("seed: ") + key + " is not a time: " + t);
    return iso(*parsed);
}

// Serves one load. It holds the transaction's repo by reference, so it must not outlive the write
// callback it was made in.
class Loader {
public:
    Loader(Repo& repo, std::string now) : repo_(repo), now_(std::move(now)) {}

    // The order of the four loops matters: a section may only refer to what an earlier one has
    // loaded or, for accounts, what is already stored. An absent section loads nothing.
    json run(const json& seed) {
        for (const auto& a : seed.value("accounts", json::array()))
            account(a);
        for (const auto& b : seed.value("boards", json::array()))
            board(b);
        for (const auto& t : seed.value("todos", json::array()))
            todo(t);
        for (const auto& s : seed.value("samples", json::array()))
            sample(s);
        return ids_;
    }

private:
    // Asks the repo rather than ids_, so a seed may also name accounts that existed before this
    // load.
    Account find_account(const std::string& name) {
        auto a = repo_.account_by_name(name);
        if (!a) throw SeedError("seed: no account named " + name);
        return *a;
    }

    void account(const json& j) {
        Account a;
        a.name = text(j, "name");
        const std::string password = text(j, "password");
        if (a.name.empty() || password.empty())
            throw SeedError("seed: an account needs name and password");
        a.display_name = text(j, "displayName");
        a.email = text(j, "email");
        a.password_hash = hash_password(password);
        // value() takes the default only when the key is absent; null or a wrong type raises the
        // JSON library's own exception, not a SeedError.
        a.auto_archive = j.value("autoArchive", true);
        a.created_at = now_;
        // The new id has to be in the account before the next two lines use it.
        a.id = repo_.insert_account(a);
        Boards::ensure_current(repo_, a, now_);
        ids_["accounts"][a.name] = id_text(a.id);
    }

    // Stores the board row first, since members, categories and items all need its id, and sets
    // the final last change once the items' times are known.
    void board(const json& j) {
        const Account owner = find_account(text(j, "owner"));
        Board b;
        b.owner_id = owner.id;
        b.title = text(j, "title");
        b.description = text(j, "description");
        b.created_at = b.updated_at = time_text(j, "createdAt", now_);
        b.keep_active = j.value("keepActive", false);
        // The empty fallback means "not archived": without archivedAt the other two archive keys
        // are not even read.
        const std::string archived = time_text(j, "archivedAt", "");
        if (!archived.empty()) {
            b.archived_at = archived;
            b.archive_source = text(j, "archiveSource", "moderator");
            b.archived_by_name = text(j, "archivedByName", owner.name);
        }
        // Gives the search for the newest time a starting point, so a board without items keeps
        // its creation time as its last change.
        b.last_change_at = b.created_at;
        b.id = repo_.insert_board(b);
        // The owner becomes a moderator without being listed. Entries in "members" are applied
        // afterwards and default to the role "member".
        repo_.set_member(b.id, owner.id, "moderator");
        for (const auto& m : j.value("members", json::array()))
            repo_.set_member(b.id, find_account(text(m, "name")).id, text(m, "role", "member"));
        ids_["boards"][b.title] = id_text(b.id);
        // Categories are numbered from 0 in the order of the seed: the demo's Design, Build and
        // Launch get 0, 1 and 2.
        std::int64_t position = 0;
        std::string latest = b.last_change_at;
        for (const auto& c : j.value("categories", json::array())) {
            Category cat{0, b.id, text(c, "name"), position++, b.created_at};
            cat.id = repo_.insert_category(cat);
            // The board's title is part of the key because two boards may have categories of the
            // same name.
            ids_["categories"][b.title + "/" + cat.name] = id_text(cat.id);
            for (const auto& i : c.value("items", json::array()))
                latest = std::max(latest, item(i, b, cat.id, std::nullopt, owner));
        }
        // The board's last change is its newest work unless the seed says otherwise.
        Board stored = *repo_.board(b.id);
        // A given lastChangeAt wins even if it is older than the items. Otherwise, in the demo's
        // Household, created 8 days ago with items last updated 6 and 4 days ago, the result is 4
        // days ago.
        stored.last_change_at = time_text(j, "lastChangeAt", latest);
        repo_.update_board(stored);
    }

    // Yields the newest time in the item's subtree.
    std::string item(const json& j, const Board& b, Id category, std::optional<Id> parent,
                     const Account& owner) {
        // Recursive: the item is stored before its children because they need its id as their
        // parent. The whole subtree shares one board and category.
        Item i;
        i.board_id = b.id;
        i.category_id = category;
        i.parent_id = parent;
        i.kind = text(j, "kind", "task");
        i.title = text(j, "title");
        i.description = text(j, "description");
        i.status = text(j, "status", "todo");
        i.status_reason = text(j, "statusReason");
        // Anything but a number leaves the percentage unset instead of failing, which keeps
        // "unknown" apart from 0.
        if (j.contains("percentComplete") && j["percentComplete"].is_number())
            i.percent = j["percentComplete"].get<double>();
        i.priority = j.value("priority", 2);
        const std::string due = time_text(j, "dueAt", "");
        if (!due.empty()) i.due_at = due;
        i.flagged = j.value("flagged", false);
        i.icon_name = text(j, "iconName");
        // The default is the board's owner at any depth; a child does not inherit the creator of
        // its parent.
        const Account creator = j.contains("creator") ? find_account(text(j, "creator")) : owner;
        const Actor actor{creator.id, creator.name, text(j, "override")};
        i.creator = i.updated_by = actor;
        i.created_at = time_text(j, "createdAt", now_);
        // Falls back to the item's own creation time, not to the time of loading, so an old item
        // without updatedAt does not count as fresh work.
        i.updated_at = time_text(j, "updatedAt", i.created_at);
        i.id = repo_.insert_item(i);
        // Titles share one map across all boards, so a repeated title keeps only the last id
        // although both items are stored; "ref" tells them apart.
        ids_["items"][text(j, "ref", i.title)] = id_text(i.id);
        record_at(i, "created", actor, i.created_at);
        if (i.status != "todo")
            record_at(i, "status", actor, i.updated_at, {{"from", "todo"}, {"to", i.status}});
        std::string latest = i.updated_at;
        for (const auto& c : j.value("children", json::array()))
            latest = std::max(latest, item(c, b, category, i.id, owner));
        return latest;
    }

    // The null default is for events without details, such as "created".
    void record_at(const Item& i, const char* action, const Actor& actor, const std::string& at,
                   const json& detail = nullptr) {
        record(repo_, i, action, actor, at, detail);
    }

    void todo(const json& j) {
        Todo t{0,
               find_account(text(j, "account")).id,
               text(j, "title"),
               j.value("completed", false),
               {}};
        t.id = repo_.insert_todo(t);
        ids_["todos"][t.title] = t.id;
    }

    // Looks the board up in ids_, unlike find_account, so only boards loaded in this same run can
    // be given samples.
    void sample(const json& j) {
        const std::string board = text(j, "board");
        if (!ids_["boards"].contains(board)) throw SeedError("seed: no board titled " + board);
        Sample s{text(j, "date"), std::nullopt, j.value("total", 0), j.value("done", 0)};
        // As with an item's percentage, a missing or non-numeric value stays unset rather than
        // becoming 0.
        if (j.contains("progressPercent") && j["progressPercent"].is_number())
            s.progress = j["progressPercent"].get<double>();
        repo_.put_sample(*parse_id(ids_["boards"][board].get<std::string>()), s);
    }

    Repo& repo_;
    // Taken once per load, so everything that falls back to the current time gets the same one.
    std::string now_;
    // Starting with empty objects keeps all five keys in the result even when a section loaded
    // nothing.
    json ids_ = {{"accounts", json::object()},
                 {"boards", json::object()},
                 {"categories", json::object()},
                 {"items", json::object()},
                 {"todos", json::object()}};
};
} // namespace

// The shape is checked before the write begins. An empty object is accepted and yields five empty
// maps.
json load_seed(Env& env, const json& seed) {
    if (!seed.is_object()) throw std::runtime_error("seed: the file must hold a JSON object");
    json ids;
    env.storage.write([&](Repo& repo) { ids = Loader(repo, iso(env.now())).run(seed); });
    return ids;
}

// The password matters only when the demo is really made; if the account exists, its stored
// password is left alone.
bool ensure_demo(Env& env, const std::string& password) {
    const json seed = demo_seed(env.now(), password);
    bool made = false;
    env.storage.write([&](Repo& repo) {
        // The name comes from the seed itself, so the account checked for is the one that would be
        // loaded. This relies on the demo account being first in the list.
        made = !repo.account_by_name(seed["accounts"][0]["name"].get<std::string>());
        if (made) Loader(repo, iso(env.now())).run(seed);
    });
    return made;
}

json demo_seed(Instant now, const std::string& password) {
    // Fractions of a day work: 0.2 becomes 17280000 ms, or 4 hours 48 minutes ago.
    const auto ago = [&](double days) {
        return iso(now - std::chrono::milliseconds(static_cast<long long>(days * 86400000.0)));
    };
    const auto ahead = [&](double days) {
        return iso(now + std::chrono::milliseconds(static_cast<long long>(days * 86400000.0)));
    };
    json samples = json::array();
    // One sample a day from 27 days ago to yesterday, within the life of a board created 30 days
    // ago. Progress climbs from 10 at d = 27 to 62 at d = 1; the integer division makes done 0 at
    // first, 1 from d = 19, 2 from d = 11 and 3 from d = 3.
    for (int d = 27; d >= 1; --d)
        samples.push_back({{"board", "Website relaunch"},
                           {"date", iso_date(now - kDay * d)},
                           {"progressPercent", 10 + (27 - d) * 2},
                           {"total", 8},
                           {"done", (27 - d) / 8}});
    // json::array is spelled out because the JSON library turns a brace list of pairs that each
    // begin with a string into an object. The board title must match the one in the samples above,
    // or loading them fails.
    return {{"accounts", json::array({{{"name", "demo"},
                                       {"password", password},
                                       {"displayName", "Demo Person"},
                                       {"email", "demo@example.com"}}})},
            {"todos", json::array({{{"account", "demo"}, {"title", "Renew the domain"}},
                                   {{"account", "demo"}, {"title", "Order business cards"}}})},
            {"boards",
             json::array(
                 {{{"title", "Website relaunch"},
                   {"description", "Everything for the new site."},
                   {"owner", "demo"},
                   {"createdAt", ago(30)},
                   {"categories",
                    json::array(
                        {{{"name", "Design"},
                          {"items",
                           json::array({{{"title", "Pick the colour palette"},
                                         {"status", "done"},
                                         {"updatedAt", ago(12)},
                                         {"createdAt", ago(29)}},
                                        {{"title", "Draw the page layouts"},
                                         {"status", "inprogress"},
                                         {"percentComplete", 60},
                                         {"iconName", "image"},
                                         {"createdAt", ago(20)},
                                         {"updatedAt", ago(0.2)},
                                         {"children",
                                          json::array({{{"title", "Home page"},
                                                        {"status", "done"},
                                                        {"createdAt", ago(19)},
                                                        {"updatedAt", ago(3)}},
                                                       {{"title", "Contact page"},
                                                        {"status", "inprogress"},
                                                        {"percentComplete", 30},
                                                        {"createdAt", ago(19)},
                                                        {"updatedAt", ago(0.2)}},
                                                       {{"kind", "note"},
                                                        {"title", "Use the brand font everywhere"},
                                                        {"createdAt", ago(18)}}})}}})}},
                         {{"name", "Build"},
                          {"items", json::array({{{"title", "Set up hosting"},
                                                  {"status", "blocked"},
                                                  {"statusReason", "Waiting for the contract"},
                                                  {"priority", 3},
                                                  {"createdAt", ago(15)},
                                                  {"updatedAt", ago(1)}},
                                                 {{"title", "Write the contact form"},
                                                  {"status", "todo"},
                                                  {"dueAt", ago(2)},
                                                  {"flagged", true},
                                                  {"createdAt", ago(10)}},
                                                 {{"title", "Migrate old articles"},
                                                  {"status", "paused"},
                                                  {"statusReason", "After launch"},
                                                  {"override", "Importer bot"},
                                                  {"createdAt", ago(9)},
                                                  {"updatedAt", ago(5)}}})}},
                         {{"name", "Launch"},
                          {"items", json::array({{{"title", "Announce the new site"},
                                                  {"dueAt", ahead(10)},
                                                  {"priority", 4},
                                                  {"createdAt", ago(4)}},
                                                 {{"title", "Check every link"},
                                                  {"status", "failed"},
                                                  {"statusReason", "Twelve broken links"},
                                                  {"createdAt", ago(6)},
                                                  {"updatedAt", ago(2)}}})}}})}},
                  {{"title", "Household"},
                   {"owner", "demo"},
                   {"createdAt", ago(8)},
                   {"categories",
                    json::array(
                        {{{"name", "Errands"},
                          {"items", json::array({{{"title", "Fix the bike"}, {"createdAt", ago(6)}},
                                                 {{"title", "Book the dentist"},
                                                  {"status", "done"},
                                                  {"createdAt", ago(6)},
                                                  {"updatedAt", ago(4)}}})}}})}}})},
            {"samples", samples}};
}

} // namespace track
