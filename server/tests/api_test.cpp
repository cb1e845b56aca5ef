// Boards, categories and items over HTTP: answers, failure bodies, entity tags, conflicts by
// version group, subtree moves and deletes, links, and who may see and do what.

#include "team_test.hpp"

#include <functional>
#include <gtest/gtest.h>

using namespace track;
using namespace track::testing;

namespace {
// Runs the API as an HTTP client would, against the seeded server and people that come from
// TeamTest. The helpers turn seed names such as "Launch/Doing" into ids, so a test names records
// and not numbers. A guarded edit takes two steps: versions() reads the current group versions out
// of Ann's item list, and patch() sends them back with the changes. The Launch board starts with
// six items, and the counts in the tests build on that: parent, child, grandchild, note, bos and
// closed.
struct Launch : TeamTest {
    std::string item(const char* ref) { return server.id("items", ref); }
    std::string category(const char* path) { return server.id("categories", path); }
    json items_of(Client& c, const std::string& board_id) {
        return c.get(api("items/?boardId=" + board_id)).json_body();
    }
    // Gives JSON null when nothing matches, so a caller can test absence with is_null(), and
    // indexing the returned value yields null again instead of failing. A record without the key
    // counts as no match.
    json find(const json& list, const std::string& key, const std::string& id) {
        for (const auto& x : list)
            if (x.value(key, "") == id) return x;
        return nullptr;
    }
    // Reads a fresh list on each call, so the result is the state after whatever write came
    // before. It looks only at the Launch board: for an item that has moved to another board the
    // result is null.
    json versions(const std::string& item_id) {
        return find(items_of(ann, board("Launch")), "itemId", item_id)["fieldVersions"];
    }
    // Returns the body for refused patches too, since a 409 carries the conflicting groups there.
    // The status goes out through the last parameter, which each call overwrites, so check it
    // before the next patch.
    json patch(Client& c, const std::string& item_id, const json& expected, const json& changes,
               int& status) {
        const Reply r = c.send("PATCH", api("items/" + item_id + "/"),
                               {{"expectedVersions", expected}, {"changes", changes}});
        status = r.status;
        return r.json_body();
    }
};

// Gives "" when the error object has no code. The body must hold an "error" object, because
// value() throws on anything else; callers therefore use it only where a code is expected.
std::string error_code(const Reply& r) {
    return r.json_body()["error"].value("code", "");
}
} // namespace

TEST_F(Launch, BoardListsAreConditionalAndPrivate) {
    const Reply first = ann.get(api("boards/"));
    ASSERT_EQ(first.status, 200);
    const std::string tag = first.header("etag");
    ASSERT_FALSE(tag.empty());
    std::vector<std::string> titles;
    for (const auto& b : first.json_body())
        titles.push_back(b["title"]);
    // The comparison covers order as well as content. "Current" coming first matters elsewhere
    // too: BoardNamesAndRoles takes the first entry as the Current board.
    EXPECT_EQ(titles, (std::vector<std::string>{"Current", "Launch", "Side"}));
    const json launch = find(first.json_body(), "boardId", board("Launch"));
    EXPECT_EQ(launch["memberRole"], "moderator");
    // Only the presence of these keys is checked, because a value may rightly be null, as
    // archivesAt is on an archived board.
    for (const char* key : {"lastChangeAt", "archiveSource", "keepActive", "archivesAt"})
        EXPECT_TRUE(launch.contains(key)) << key;

    // A match must give 304 with no body and repeat the tag, so the client can go on using the
    // list and the tag it holds.
    const Reply same = ann.request("GET", api("boards/"), "", {{"If-None-Match", tag}});
    EXPECT_EQ(same.status, 304);
    EXPECT_EQ(same.body, "");
    EXPECT_EQ(same.header("etag"), tag);

    // Bo's list is his own: his role, his Current board, not Cy's private board.
    const json bos = bo.get(api("boards/")).json_body();
    // The same board shows another role here than in Ann's answer, so the list depends on who
    // asks. That is why the two tags must differ as well: a shared tag could give one person a 304
    // for the other's list.
    EXPECT_EQ(find(bos, "boardId", board("Launch"))["memberRole"], "member");
    EXPECT_TRUE(find(bos, "boardId", board("Private")).is_null());
    EXPECT_NE(bo.get(api("boards/")).header("etag"), tag);

    // Any change a list shows moves the tag.
    ASSERT_EQ(
        bo.send("POST", api("categories/"), {{"boardId", board("Launch")}, {"name", "New"}}).status,
        201);
    // Bo made the change, yet it is Ann's old tag that must stop matching, since the new category
    // belongs to a board in her list too.
    EXPECT_EQ(ann.request("GET", api("boards/"), "", {{"If-None-Match", tag}}).status, 200);
}

TEST_F(Launch, ItemListsAreConditionalAndNeverShownToStrangers) {
    const std::string path = api("items/?boardId=" + board("Launch"));
    const Reply full = ann.get(path);
    ASSERT_EQ(full.status, 200);
    EXPECT_EQ(full.json_body().size(), 6u);
    const json first = full.json_body()[0];
    // The board is already named in the request, so the records leave it out. Code that needs an
    // item's board has to remember which list it asked for.
    EXPECT_FALSE(first.contains("boardId"));
    EXPECT_EQ(first["creator"]["account"], "ann");
    const std::string tag = full.header("etag");
    EXPECT_EQ(ann.request("GET", path, "", {{"If-None-Match", tag}}).status, 304);
    // If-None-Match may hold several tags and compares them weakly. With the tag "abc", quotes
    // included, the header reads W/"abc", "other" and must still match.
    EXPECT_EQ(ann.request("GET", path, "", {{"If-None-Match", "W/" + tag + ", \"other\""}}).status,
              304);

    int status = 0;
    // The versions come from Ann's read although Bo sends the patch; they belong to the item and
    // not to the reader.
    patch(bo, item("bos"), versions(item("bos")), {{"flagged", true}}, status);
    ASSERT_EQ(status, 200);
    const Reply after = ann.request("GET", path, "", {{"If-None-Match", tag}});
    EXPECT_EQ(after.status, 200);
    EXPECT_NE(after.header("etag"), tag);
    // A full read after a change sends the changed list to every member, never the text sent
    // before it; unchanged, the same text and tag again.
    for (Client* reader : {&ann, &bo}) {
        // Unlike the board list, the item list is the same for every member here, so both readers
        // must get the same tag and the same bytes.
        const Reply again = reader->get(path);
        EXPECT_EQ(again.header("etag"), after.header("etag"));
        EXPECT_EQ(again.body, after.body);
    }
    EXPECT_EQ(find(after.json_body(), "itemId", item("bos"))["flagged"], true);

    // A stranger learns nothing: every record of another's board is "not found".
    const std::vector<std::pair<std::string, std::string>> probes = {
        {"GET", api("items/?boardId=" + board("Launch"))},
        {"PATCH", api("items/" + item("parent") + "/")},
        {"DELETE", api("items/" + item("parent") + "/")},
        {"POST", api("items/" + item("parent") + "/move/")},
        {"GET", api("items/" + item("parent") + "/activity/")},
        {"PATCH", api("boards/" + board("Launch") + "/")},
        {"POST", api("boards/" + board("Launch") + "/archive/")},
        {"GET", api("boards/" + board("Launch") + "/people/")},
        {"PATCH", api("categories/" + category("Launch/Doing") + "/")},
        {"DELETE", api("categories/" + category("Launch/Doing") + "/")},
    };
    // One body serves all the routes, with fields that several of them read, so that a 404 comes
    // from the missing access and not from a missing field. The board named in it is Cy's own,
    // which leaves the item as the reason a move is refused.
    for (const auto& [method, target] : probes) {
        const Reply r = cy.send(method, target,
                                {{"title", "x"},
                                 {"name", "x"},
                                 {"changes", json::object()},
                                 {"boardId", board("Private")},
                                 {"categoryId", "1"}});
        EXPECT_EQ(r.status, 404) << method << " " << target;
        EXPECT_EQ(r.json_body()["detail"], "Not found.") << target;
    }
    // The category list names no board in its request, so there is nothing to refuse: it answers
    // as usual and has to leave out the boards Cy does not belong to.
    for (const auto& c : cy.get(api("categories/")).json_body()) {
        EXPECT_NE(c["boardId"], board("Launch"));
        EXPECT_NE(c["boardId"], board("Side"));
    }
}

// A write says what it did to the item list, so a client holding the list as of the tag before
// brings it to exactly what a read now gives, and that read's tag answers 304.
TEST_F(Launch, WritesSayWhatTheyDidToTheItemList) {
    const std::string path = api("items/?boardId=" + board("Launch"));
    // Plays the client's part. It drops the removed ids, replaces changed records where they
    // stand, and appends records it did not know. The list is passed by value, so the held copy
    // can be edited freely while it is walked.
    const auto follow = [&](json list, const json& change) {
        json out = json::array();
        for (auto& x : list) {
            bool gone = false;
            for (const auto& id : change["removed"])
                gone = gone || x["itemId"] == id;
            for (const auto& changed : change["items"])
                if (changed["itemId"] == x["itemId"]) x = changed;
            if (!gone) out.push_back(x);
        }
        // Compared against the list already built, not the one held before, so a record replaced
        // above is not added a second time. New records go to the end in the order the answer
        // gives them, which is where a full read must show them too.
        for (const auto& changed : change["items"]) {
            bool known = false;
            for (const auto& x : out)
                known = known || x["itemId"] == changed["itemId"];
            if (!known) out.push_back(changed);
        }
        return out;
    };
    // Each write, with what its answer's first list change must be about.
    const std::vector<std::pair<std::string, std::function<Reply()>>> writes = {
        {"a status (the parent's roll-up moves too)",
         [&] {
             // The versions are read inside the lambda, when the write runs. Read while the table
             // is being built, they would not reflect the writes that come before this one.
             return ann.send("PATCH", api("items/" + item("grandchild") + "/"),
                             {{"expectedVersions", versions(item("grandchild"))},
                              {"changes", {{"status", "done"}}}});
         }},
        {"a new subtask",
         [&] {
             return ann.send("POST", api("items/"),
                             {{"boardId", board("Launch")},
                              {"categoryId", category("Launch/Doing")},
                              {"parentId", item("child")},
                              {"titleMarkdown", "Another"}});
         }},
        {"a move to another category",
         [&] {
             // The subtasks go along, so the answer has to carry them as well as the parent. The
             // records keep their places in the list although their category changes, since
             // follow() replaces them in place and the result must equal a fresh read.
             return ann.send(
                 "POST", api("items/" + item("parent") + "/move/"),
                 {{"boardId", board("Launch")}, {"categoryId", category("Launch/Later")}});
         }},
        {"a move to another board",
         [&] {
             // For the Launch list this is a removal: the item's id has to appear under "removed",
             // or follow() would keep a record that the next read no longer has.
             return ann.send("POST", api("items/" + item("bos") + "/move/"),
                             {{"boardId", board("Side")}, {"categoryId", category("Side/Inbox")}});
         }},
    };
    // The writes build on each other: the board gains a seventh item in the second and loses one
    // in the last. The held list is therefore read anew in each round, just before the write.
    for (const auto& [what, write] : writes) {
        const Reply held = ann.get(path);
        const Reply answer = write();
        ASSERT_LT(answer.status, 300) << what;
        const json lists = answer.json_body()["itemLists"];
        // One entry is expected even for the move to Side, and it describes Launch, the board the
        // item left. This must stop the test on failure, because the first entry is used right
        // after.
        ASSERT_EQ(lists.size(), 1u) << what;
        const json& change = lists[0];
        EXPECT_EQ(change["boardId"], board("Launch")) << what;
        // The chain must close: "before" is the tag of the held list and "after" the tag of the
        // next read. Only then may a client apply the change without reading the list again.
        EXPECT_EQ(change["before"], held.header("etag")) << what;
        const Reply now = ann.get(path);
        EXPECT_EQ(change["after"], now.header("etag")) << what;
        // JSON arrays compare element by element, so this also fails when the right records stand
        // in the wrong order.
        EXPECT_EQ(follow(held.json_body(), change), now.json_body()) << what;
        // An answer that repeated the whole list would pass the comparison above as well; this
        // check is what keeps the answers small.
        EXPECT_LT(change["items"].size(), now.json_body().size()) << what << ": only what changed";
        EXPECT_EQ(ann.request("GET", path, "", {{"If-None-Match", change["after"]}}).status, 304)
            << what;
    }
    // Someone else's write in between: the answer's list starts from a tag the client never held.
    const Reply held = ann.get(path);
    int status = 0;
    patch(bo, item("closed"), versions(item("closed")), {{"flagged", true}}, status);
    ASSERT_EQ(status, 200);
    // Ann's change starts from the list as it stood after Bo's flag. Applied to the list she held
    // before, it would lose that flag without notice, so the differing "before" is the sign to
    // read the whole list again.
    const json mine =
        patch(ann, item("child"), versions(item("child")), {{"flagged", true}}, status);
    ASSERT_EQ(status, 200);
    EXPECT_NE(mine["itemLists"][0]["before"], held.header("etag"));
}

TEST_F(Launch, BoardNamesAndRoles) {
    // An empty code means that only the status is checked, since such an answer need not carry an
    // error object for error_code() to read.
    struct Case {
        Client* who;
        std::string method, target;
        json body;
        int status;
        std::string code;
    };
    const std::string launch = api("boards/" + board("Launch") + "/");
    const std::string current = ann.get(api("boards/")).json_body()[0]["boardId"];
    // The reserved name is compared after trimming and without regard to case, so " current " and
    // "CURRENT" are both refused, and renaming another board to it is no way round. A patch that
    // changes nothing is a 400. Bo gets 403 rather than 404 because he can see the board but does
    // not moderate it.
    const std::vector<Case> cases = {
        {&ann, "POST", api("boards/"), {{"title", " current "}}, 400, "systemBoard"},
        {&ann, "POST", api("boards/"), {{"title", "CURRENT"}}, 400, "systemBoard"},
        {&ann, "POST", api("boards/"), {{"title", "   "}}, 400, ""},
        {&ann, "POST", api("boards/"), {{"title", std::string(121, 'a')}}, 400, ""},
        {&ann, "POST", api("boards/"), {{"title", 7}}, 400, ""},
        {&ann, "PATCH", api("boards/" + current + "/"), {{"title", "Mine"}}, 400, "systemBoard"},
        {&ann, "POST", api("boards/" + current + "/archive/"), json::object(), 400, "systemBoard"},
        {&ann, "PATCH", launch, {{"title", "Current"}}, 400, "systemBoard"},
        {&ann, "PATCH", launch, json::object(), 400, ""},
        {&ann, "PATCH", launch, {{"keepActive", "yes"}}, 400, ""},
        {&bo, "PATCH", launch, {{"title", "Mine now"}}, 403, ""},
        {&bo, "POST", launch + "archive/", json::object(), 403, ""},
    };
    for (const auto& c : cases) {
        const Reply r = c.who->send(c.method, c.target, c.body);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.target << " " << c.body;
        if (!c.code.empty()) {
            EXPECT_EQ(error_code(r), c.code) << c.body;
        }
    }
    // 120 code points that each take two UTF-16 units pass.
    std::string emoji;
    // Each emoji is four bytes, so the title is 480 bytes and 240 UTF-16 units but just 120
    // characters by code point. The 121 letters refused above mark the other side of the same
    // limit.
    for (int i = 0; i < 120; ++i)
        emoji += "\xF0\x9F\x98\x80";
    const Reply made =
        ann.send("POST", api("boards/"), {{"title", emoji}, {"description", " Notes "}});
    ASSERT_EQ(made.status, 201);
    // Whoever creates a board becomes its moderator, with no further step. The description is
    // trimmed like the title.
    EXPECT_EQ(made.json_body()["memberRole"], "moderator");
    EXPECT_EQ(made.json_body()["description"], "Notes");

    const Reply renamed = ann.send("PATCH", launch, {{"title", "  Launch 2  "}});
    EXPECT_EQ(renamed.json_body()["title"], "Launch 2");
    EXPECT_EQ(ann.send("PATCH", launch, {{"keepActive", true}}).json_body()["keepActive"], true);
}

TEST_F(Launch, ArchivedBoardsTakeNoChangesUntilRestored) {
    const std::string launch = api("boards/" + board("Launch") + "/");
    const Reply archived = ann.send("POST", launch + "archive/", json::object());
    ASSERT_EQ(archived.status, 200);
    // An archived board records when, how and by whom it was archived, and has no coming archive
    // date any more, hence the null archivesAt.
    EXPECT_FALSE(archived.json_body()["archivedAt"].is_null());
    EXPECT_EQ(archived.json_body()["archiveSource"], "moderator");
    EXPECT_EQ(archived.json_body()["archivedByName"], "Ann");
    EXPECT_TRUE(archived.json_body()["archivesAt"].is_null());

    const std::vector<std::pair<std::string, std::string>> writes = {
        {"PATCH", api("items/" + item("bos") + "/")},
        {"POST", api("items/")},
        {"DELETE", api("items/" + item("bos") + "/")},
        {"POST", api("categories/")},
        {"PATCH", launch},
    };
    // One body for every route again. Its expectedVersions is empty, which on an open board would
    // be a version conflict for the flag; getting boardArchived shows that the archive check comes
    // first.
    const json body = {{"boardId", board("Launch")},
                       {"categoryId", category("Launch/Doing")},
                       {"titleMarkdown", "x"},
                       {"name", "x"},
                       {"title", "x"},
                       {"expectedVersions", json::object()},
                       {"changes", {{"flagged", true}}}};
    // Ann moderates this board, so the 403 cannot come from her role. The code is what tells a
    // client that the board is archived and not that she lacks the right.
    for (const auto& [method, target] : writes) {
        const Reply r = ann.send(method, target, body);
        EXPECT_EQ(r.status, 403) << method << " " << target;
        EXPECT_EQ(error_code(r), "boardArchived") << target;
    }
    EXPECT_EQ(items_of(ann, board("Launch")).size(), 6u) << "an archived board still reads";
    const Reply restored = ann.send("POST", launch + "restore/", json::object());
    EXPECT_TRUE(restored.json_body()["archivedAt"].is_null());
    // The very body refused above now creates an item, so the archive alone was in the way.
    EXPECT_EQ(ann.send("POST", api("items/"), body).status, 201);
}

TEST_F(Launch, CategoryRules) {
    // Names are compared trimmed and without case, so " doING " meets "Doing". The sentence quotes
    // the existing category's spelling, not what was typed.
    const Reply dup =
        ann.send("POST", api("categories/"), {{"boardId", board("Launch")}, {"name", " doING "}});
    EXPECT_EQ(dup.status, 400);
    EXPECT_EQ(dup.json_body()["name"][0],
              "This board already has a category named \u201cDoing\u201d.");
    EXPECT_EQ(
        ann.send("PATCH", api("categories/" + category("Launch/Later") + "/"), {{"name", "DOING"}})
            .status,
        400);
    // The duplicate check has to skip the category being renamed, otherwise nobody could change
    // just the capitals of a name.
    const Reply self =
        ann.send("PATCH", api("categories/" + category("Launch/Doing") + "/"), {{"name", "doing"}});
    EXPECT_EQ(self.status, 200);
    EXPECT_EQ(self.json_body()["name"], "doing");

    const std::string order = api("boards/" + board("Launch") + "/categories/order/");
    const std::string doing = category("Launch/Doing"), later = category("Launch/Later");
    // An order must name each category of the board exactly once. These three leave one out,
    // repeat one, and bring in one from another board. They count as out of date, thus 409; a
    // value that is no list at all is a plain 400.
    const std::vector<json> stale_orders = {json::array({doing}),
                                            json::array({doing, later, later}),
                                            json::array({doing, later, category("Side/Inbox")})};
    for (const json& ids : stale_orders) {
        const Reply r = ann.send("POST", order, {{"categoryIds", ids}});
        EXPECT_EQ(r.status, 409) << ids;
    }
    EXPECT_EQ(ann.send("POST", order, {{"categoryIds", "nope"}}).status, 400);
    ASSERT_EQ(ann.send("POST", order, {{"categoryIds", {later, doing}}}).status, 204);
    // Keyed by id because the answer covers the categories of all of Ann's boards. Positions count
    // from 0 in the order sent, so later gets 0 and doing gets 1.
    json positions = json::object();
    for (const auto& c : ann.get(api("categories/")).json_body())
        positions[c["categoryId"].get<std::string>()] = c["position"];
    EXPECT_EQ(positions[later], 0);
    EXPECT_EQ(positions[doing], 1);

    // Without a target, a category that still holds items is refused, and the counts tell the
    // client what is at stake: 5 tasks and 1 note, the 6 items that movedItems reports once a
    // target is given.
    const std::string del = api("categories/" + doing + "/");
    const Reply full = ann.request("DELETE", del);
    ASSERT_EQ(full.status, 409);
    EXPECT_EQ(error_code(full), "categoryNotEmpty");
    EXPECT_EQ(full.json_body()["error"]["taskCount"], 5);
    EXPECT_EQ(full.json_body()["error"]["noteCount"], 1);
    // The target must be a category of the same board; one from Side is refused although Ann can
    // use that board.
    EXPECT_EQ(ann.request("DELETE", del + "?moveTo=" + category("Side/Inbox")).status, 400);
    const Reply moved = ann.request("DELETE", del + "?moveTo=" + later);
    ASSERT_EQ(moved.status, 200);
    EXPECT_EQ(moved.json_body()["deletedCategoryId"], doing);
    EXPECT_EQ(moved.json_body()["movedItems"], 6);
    EXPECT_EQ(moved.json_body()["categories"].size(), 1u);
    for (const auto& i : items_of(ann, board("Launch")))
        EXPECT_EQ(i["categoryId"], later);
    // This category now holds all six items and is the only one left on the board, and no target
    // is named, so the delete is refused.
    EXPECT_EQ(ann.request("DELETE", api("categories/" + later + "/")).status, 409);
}

TEST_F(Launch, NewItemsFollowTheParentAndLinkRules) {
    // Make a linked task and a note-parented attempt possible.
    const Reply linked = ann.send("POST", api("items/"),
                                  {{"boardId", board("Launch")},
                                   {"categoryId", category("Launch/Doing")},
                                   {"parentId", nullptr},
                                   {"titleMarkdown", ""},
                                   {"elvoListTodoId", server.ids()["todos"]["Milk"]}});
    ASSERT_EQ(linked.status, 201) << linked.body;
    // The title was sent empty, which is accepted here because a linked task takes its to-do's
    // text. Without a link, a blank title is refused, as a case below shows.
    EXPECT_EQ(linked.json_body()["titleMarkdown"], "Milk");
    EXPECT_EQ(linked.json_body()["elvoListLinked"], true);
    const std::string linked_id = linked.json_body()["itemId"];

    // Holds only what differs from a valid request. A failure then points at one rule, and the
    // answer must name the field at fault.
    struct Case {
        json changes;
        std::string field, sentence;
    };
    // The parent cases cover a note, a closed task, a linked task, a parent in another category
    // and a parent that is not on this board. The title limit is 500, so 501 letters are one too
    // many. Bread is Bo's to-do and hence not available to Ann.
    const std::vector<Case> cases = {
        {{{"parentId", item("note")}}, "parentId", "Notes cannot have subtasks."},
        {{{"parentId", item("closed")}}, "parentId", "Reopen this task to add a subtask."},
        {{{"parentId", linked_id}}, "parentId", "Unlink the ElvoList item to add subtasks."},
        {{{"parentId", item("parent")}, {"categoryId", category("Launch/Later")}},
         "parentId",
         "A subtask must be in its parent's category."},
        {{{"parentId", item("secret")}}, "parentId", "Choose a parent task on this board."},
        {{{"titleMarkdown", "   "}}, "titleMarkdown", "Give the task a title"},
        {{{"titleMarkdown", std::string(501, 'x')}},
         "titleMarkdown",
         "A title can be at most 500 characters."},
        {{{"parentId", item("parent")}, {"iconName", "star"}},
         "iconId",
         "Subtasks do not have an icon."},
        {{{"iconName", "skull"}}, "iconName", "That is not one of the built-in icons."},
        {{{"categoryId", category("Side/Inbox")}},
         "categoryId",
         "Choose a category of this board."},
        {{{"elvoListTodoId", server.ids()["todos"]["Bread"]}},
         "elvoListTodoId",
         "That ElvoList item is not available."},
    };
    for (const auto& c : cases) {
        json body = {{"boardId", board("Launch")},
                     {"categoryId", category("Launch/Doing")},
                     {"titleMarkdown", "New"}};
        // update() overwrites equal keys and adds the rest: the Later case replaces the Doing
        // category, while a parentId is simply added.
        body.update(c.changes);
        const Reply r = ann.send("POST", api("items/"), body);
        EXPECT_EQ(r.status, 400) << c.changes;
        // Field messages come as a list for each field, so the first entry is the sentence to
        // compare.
        EXPECT_EQ(r.json_body()[c.field][0], c.sentence) << c.changes << " " << r.body;
    }
    const Reply sub = bo.send("POST", api("items/"),
                              {{"boardId", board("Launch")},
                               {"categoryId", category("Launch/Doing")},
                               {"parentId", item("child")},
                               {"titleMarkdown", "  Deep  "}});
    ASSERT_EQ(sub.status, 201);
    EXPECT_EQ(sub.json_body()["titleMarkdown"], "Deep");
    // The new task hangs below child, which is itself a subtask, so nesting goes deeper than one
    // level. A plain member may add here, and the title is stored trimmed.
    EXPECT_EQ(sub.json_body()["parentId"], item("child"));
    EXPECT_EQ(sub.json_body()["creator"]["account"], "bo");

    // Linking: only a task without subtasks, only the caller's own unlinked to-do.
    const std::string link = "/link-elvo-list/";
    const auto bread = server.ids()["todos"]["Bread"];
    EXPECT_EQ(bo.send("POST", api("items/" + item("parent") + link), {{"todoId", bread}}).status,
              400);
    EXPECT_EQ(bo.send("POST", api("items/" + item("note") + link), {{"todoId", bread}}).status,
              400);
    EXPECT_EQ(bo.send("POST", api("items/" + item("bos") + link),
                      {{"todoId", server.ids()["todos"]["Milk"]}})
                  .status,
              400);
    // This route lists the to-dos the caller can still link. Bread is the only one Bo has, so
    // linking it takes the count from 1 to 0, and unlinking brings it back.
    EXPECT_EQ(bo.get(api("items/elvo-list/")).json_body().size(), 1u);
    ASSERT_EQ(bo.send("POST", api("items/" + item("bos") + link), {{"todoId", bread}}).status, 204);
    EXPECT_EQ(bo.get(api("items/elvo-list/")).json_body().size(), 0u);

    // Completing a linked task completes its to-do; the link can be removed again.
    int status = 0;
    patch(bo, item("bos"), versions(item("bos")), {{"status", "done"}}, status);
    ASSERT_EQ(status, 200);
    ASSERT_EQ(
        bo.send("POST", api("items/" + item("bos") + "/unlink-elvo-list/"), json::object()).status,
        204);
    // The to-do can be looked at only after unlinking, as the list leaves out linked ones. It must
    // still be completed, so removing the link does not undo what the task did to it.
    const json todos = bo.get(api("items/elvo-list/")).json_body();
    ASSERT_EQ(todos.size(), 1u);
    EXPECT_EQ(todos[0]["completed"], true);
    EXPECT_EQ(todos[0]["todoId"], bread);
}

TEST_F(Launch, PatchesAreGuardedByVersionGroups) {
    const std::string id = item("bos");
    // Kept unchanged through the next steps on purpose: it stands for a client that opened the
    // item before anyone edited it.
    const json start = versions(id);
    int status = 0;
    const json saved =
        patch(bo, id, start, {{"titleMarkdown", " Renamed "}, {"priority", 4}}, status);
    ASSERT_EQ(status, 200);
    EXPECT_EQ(saved["item"]["titleMarkdown"], "Renamed");
    // Versions are counted for each group. The two groups in the patch go from 1 to 2 while the
    // flag, which was not touched, stays at 1.
    EXPECT_EQ(saved["item"]["fieldVersions"]["title"], 2);
    EXPECT_EQ(saved["item"]["fieldVersions"]["priority"], 2);
    EXPECT_EQ(saved["item"]["fieldVersions"]["flag"], 1);
    EXPECT_EQ(saved["item"]["updatedBy"]["account"], "bo");

    // From the old versions: the title is stale, the flag is not.
    const json refused =
        patch(ann, id, start, {{"titleMarkdown", "Mine"}, {"flagged", true}}, status);
    EXPECT_EQ(status, 409);
    EXPECT_EQ(refused["error"]["code"], "fieldConflict");
    // One stale group refuses the whole patch, and only that group is named. The flag sent along
    // was up to date and must not slip through, or the client could not simply retry.
    EXPECT_EQ(refused["error"]["conflictingGroups"], json::array({"title"}));
    EXPECT_EQ(versions(id)["flag"], 1) << "nothing of a refused patch is applied";
    // The same old versions pass once the title is left out: a group that moved on does not block
    // an edit that leaves it alone.
    const json flagged = patch(ann, id, start, {{"flagged", true}}, status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(flagged["item"]["flagged"], true);

    // Versions compare as texts; a group the patch changes must be named.
    json texts = json::object();
    const json numbers = versions(id);
    // A client may send "2" where the server gave 2, and the two must count as equal.
    for (const auto& [k, v] : numbers.items())
        texts[k] = std::to_string(v.get<int>());
    patch(ann, id, texts, {{"descriptionMarkdown", " kept as typed "}}, status);
    EXPECT_EQ(status, 200);
    // A status change belongs to the group "state". Leaving that group out of the expected
    // versions is treated as a conflict and not as consent to overwrite.
    const json missing =
        patch(ann, id, {{"lifecycle", versions(id)["lifecycle"]}}, {{"status", "blocked"}}, status);
    EXPECT_EQ(status, 409);
    EXPECT_EQ(missing["error"]["conflictingGroups"], json::array({"state"}));

    // A move bumps the lifecycle: an edit begun before it conflicts on "lifecycle" alone.
    const json before_move = versions(id);
    ASSERT_EQ(bo.send("POST", api("items/" + id + "/move/"),
                      {{"boardId", board("Launch")}, {"categoryId", category("Launch/Later")}})
                  .status,
              200);
    // The flag itself has not changed since the versions were read. The patch is still refused,
    // because the lifecycle is compared too, and the person should see that the item has moved.
    const json stale = patch(ann, id, before_move, {{"flagged", false}}, status);
    EXPECT_EQ(status, 409);
    EXPECT_EQ(stale["error"]["conflictingGroups"], json::array({"lifecycle"}));

    // Field checks come back as field messages.
    const json now = versions(id);
    // Priority 4 was accepted above, so 5 is just past the end, as 101 is for the percentage.
    // Numbers sent as text, broken priorities and unreadable dates are refused, and the board
    // cannot be changed by a patch, only by a move.
    const std::vector<json> bad_changes = {
        {{"status", "finished"}}, {{"percentComplete", 101}}, {{"percentComplete", "50"}},
        {{"priority", 5}},        {{"priority", 2.5}},        {{"dueAt", "tomorrow"}},
        {{"flagged", "yes"}},     {{"titleMarkdown", ""}},    {{"boardId", "1"}}};
    for (const json& bad : bad_changes) {
        patch(ann, id, now, bad, status);
        EXPECT_EQ(status, 400) << bad;
    }
    // Due dates are stored as an instant in UTC: 17:00 at +01:00 comes back as 16:00Z, with
    // milliseconds. That "now" is still accepted also shows the refused patches left no trace.
    const json due = patch(
        ann, id, now, {{"dueAt", "2026-10-28T17:00:00+01:00"}, {"percentComplete", 62.5}}, status);
    EXPECT_EQ(due["item"]["dueAt"], "2026-10-28T16:00:00.000Z");
    EXPECT_EQ(due["item"]["percentComplete"], 62.5);
    const json same_instant =
        patch(ann, id, versions(id), {{"dueAt", "2026-10-28T16:00:00Z"}}, status);
    EXPECT_EQ(same_instant["item"]["fieldVersions"]["dueDate"],
              due["item"]["fieldVersions"]["dueDate"])
        << "the same instant written another way is no change";
}

TEST_F(Launch, MovesAndDeletesTakeTheWholeSubtree) {
    // Bo may manage his own task but not Ann's.
    EXPECT_EQ(bo.send("POST", api("items/" + item("parent") + "/move/"),
                      {{"boardId", board("Side")}, {"categoryId", category("Side/Inbox")}})
                  .status,
              403);
    EXPECT_EQ(bo.request("DELETE", api("items/" + item("parent") + "/")).status, 403);
    // The category must belong to the board named beside it. Ann can use both boards here, so this
    // is a bad request and not a matter of rights.
    EXPECT_EQ(ann.send("POST", api("items/" + item("parent") + "/move/"),
                       {{"boardId", board("Side")}, {"categoryId", category("Launch/Later")}})
                  .status,
              400);
    // Ann is no member of the private board, so the move says "not found", just as a read would,
    // and does not reveal that the board exists.
    EXPECT_EQ(ann.send("POST", api("items/" + item("parent") + "/move/"),
                       {{"boardId", board("Private")}, {"categoryId", category("Private/Mine")}})
                  .status,
              404);

    ASSERT_EQ(ann.send("POST", api("items/" + item("child") + "/move/"),
                       {{"boardId", board("Side")}, {"categoryId", category("Side/Inbox")}})
                  .status,
              200);
    const json side = items_of(ann, board("Side"));
    ASSERT_EQ(side.size(), 2u);
    // Its old parent stays on Launch, so the moved task becomes a top-level one. The grandchild
    // keeps its parent and takes on the new category, which holds to the rule that a subtask
    // shares its parent's category.
    EXPECT_TRUE(find(side, "itemId", item("child"))["parentId"].is_null());
    EXPECT_EQ(find(side, "itemId", item("grandchild"))["parentId"], item("child"));
    EXPECT_EQ(find(side, "itemId", item("grandchild"))["categoryId"], category("Side/Inbox"));
    // Two of the six have left: the child and, with it, the grandchild.
    EXPECT_EQ(items_of(ann, board("Launch")).size(), 4u);

    ASSERT_EQ(ann.request("DELETE", api("items/" + item("child") + "/")).status, 204);
    // Only the child was deleted by name; the empty board shows that the grandchild went too.
    // Deleting the child again then finds nothing.
    EXPECT_EQ(items_of(ann, board("Side")).size(), 0u);
    EXPECT_EQ(ann.request("DELETE", api("items/" + item("child") + "/")).status, 404);
    ASSERT_EQ(bo.request("DELETE", api("items/" + item("bos") + "/")).status, 204);
    ASSERT_EQ(ann.request("DELETE", api("items/" + item("parent") + "/")).status, 204);
    const json left = items_of(ann, board("Launch"));
    ASSERT_EQ(left.size(), 1u) << "the note went with its parent";
    EXPECT_EQ(left[0]["itemId"], item("closed"));
}
