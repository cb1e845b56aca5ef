// The item-list changes a write answers with are exactly what a full read shows changed: the
// server reads only the trees a write touches, never the whole board, and must miss nothing.

#include "support.hpp"

#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace track;
using namespace track::testing;

namespace {
// Progress (done 100, todo 0, a parent the mean of its counted subtasks): leaf 0, leaf2 50, b 25,
// a2 100, a 62.5, root 62.5 (cancelled and notes do not count); top2 holds kid2 at 30.
json trees_seed() {
    // The second board and the empty Later category exist as destinations for moves. Later steps
    // find items by their "ref", and Filler stands in the list as a record no write should report.
    return json::parse(R"({
      "accounts": [{"name": "ann", "password": "ann-password"}],
      "boards": [{
        "title": "Deep", "owner": "ann",
        "categories": [
          {"name": "Doing", "items": [
            {"title": "Root", "ref": "root", "children": [
              {"title": "A", "ref": "a", "children": [
                {"title": "B", "ref": "b", "children": [
                  {"title": "Leaf", "ref": "leaf"},
                  {"title": "Leaf 2", "ref": "leaf2", "status": "inprogress", "percentComplete": 50}]},
                {"title": "A2", "ref": "a2", "status": "done"}]},
              {"kind": "note", "title": "Note", "ref": "note"},
              {"title": "Gone", "ref": "gone", "status": "cancelled"}]},
            {"title": "Lone", "ref": "lone"},
            {"title": "Top 2", "ref": "top2", "children": [
              {"title": "Kid 2", "ref": "kid2", "status": "inprogress", "percentComplete": 30}]},
            {"title": "Filler", "ref": "filler", "status": "done"}]},
          {"name": "Later", "items": []}]},
        {"title": "Other", "owner": "ann", "categories": [{"name": "Inbox", "items": []}]}]
    })");
}

// What a client holding `held` must apply to reach `now`: the records that are new or differ
// (progress included), in list order, and the ids that left.
json list_diff(const json& held, const json& now) {
    // Indexes the held list by id, then walks the new one. With 1, 2 and 3 held and 1, a changed 2
    // and 4 present now, the result is items 2 and 4 and removed 3.
    std::map<std::string, json> old;
    for (const auto& x : held)
        old[x["itemId"]] = x;
    json items = json::array(), removed = json::array();
    std::set<std::string> present;
    for (const auto& x : now) {
        present.insert(x["itemId"]);
        const auto it = old.find(x["itemId"]);
        // Compares whole records, so a parent whose progress moved counts as changed even if
        // nobody edited it.
        if (it == old.end() || it->second != x) items.push_back(x);
    }
    for (const auto& x : held)
        if (!present.count(x["itemId"])) removed.push_back(x["itemId"]);
    return {{"items", items}, {"removed", removed}};
}

// Gives the cases short names to work with: refs go in, ids go out to the server, and ids in
// answers are turned back into refs. The helpers send Ann's writes over HTTP and hand back the
// reply, so the test can compare it with full reads made before and after.
struct Trees : ::testing::Test {
    TestServer server{trees_seed()};
    Client ann{server};
    std::map<std::string, std::string> refs; // item id -> ref; a new item's ref is its title
    void SetUp() override {
        ann.sign_in("ann", "ann-password");
        // The seed maps ref to id; it is turned round here because answers carry ids.
        for (const auto& [ref, id] : server.ids()["items"].items())
            refs[id] = ref;
    }
    // Searches by value, which suits a handful of items and needs refs to be unique. An unknown
    // ref throws, so a misspelt one stops the test instead of sending a request for no item.
    std::string id(const std::string& ref) const {
        for (const auto& [id, r] : refs)
            if (r == ref) return id;
        throw std::out_of_range("no item " + ref);
    }
    std::string list_path() const { return api("items/?boardId=" + server.id("boards", "Deep")); }
    // Reads the list afresh, so a patch always names current versions and is not refused for an
    // earlier case's change. Gives null for an item no longer on the Deep board.
    json versions(const std::string& ref) {
        for (const auto& x : ann.get(list_path()).json_body())
            if (x["itemId"] == id(ref)) return x["fieldVersions"];
        return nullptr;
    }
    Reply patch(const std::string& ref, const json& changes) {
        return ann.send("PATCH", api("items/" + id(ref) + "/"),
                        {{"expectedVersions", versions(ref)}, {"changes", changes}});
    }
    // The category is fixed, so a parent passed here has to be in Deep/Doing. A null parent makes
    // a top-level task.
    Reply create(const std::string& title, const json& parent) {
        return ann.send("POST", api("items/"),
                        {{"boardId", server.id("boards", "Deep")},
                         {"categoryId", server.id("categories", "Deep/Doing")},
                         {"parentId", parent},
                         {"titleMarkdown", title}});
    }
    // Names no parent, so the moved item ends up at the top level of the target category, as the
    // case with "Second" relies on.
    Reply move(const std::string& ref, const char* board, const char* category) {
        return ann.send("POST", api("items/" + id(ref) + "/move/"),
                        {{"boardId", server.id("boards", board)},
                         {"categoryId", server.id("categories", category)}});
    }
    // Takes full records as well as bare ids, since "items" holds the former and "removed" the
    // latter. An id without a known ref comes out as an empty name and fails the comparison.
    std::vector<std::string> named(const json& ids) {
        std::vector<std::string> out;
        for (const auto& x : ids)
            out.push_back(refs[x.is_object() ? x["itemId"] : x]);
        return out;
    }
};
} // namespace

TEST_F(Trees, WritesAnswerExactlyWhatChangedInTheList) {
    using Refs = std::vector<std::string>;
    struct Case {
        const char* what;
        std::function<Reply()> write;
        Refs changed, removed; // by ref, in list order (ids ascending)
    };
    // The cases run in this order on one server, each starting from what the last one left:
    // "Second" is created before it is moved, and top2 is already in Later when it is done.
    // Reordering or removing one can change the refs expected of others.
    const std::vector<Case> cases = {
        {"a leaf three levels down is done: every ancestor's roll-up moves",
         [&] {
             // With leaf at 100, b goes from 25 to (100 + 50) / 2 = 75, a to (75 + 100) / 2 =
             // 87.5, and root follows a, its one counted child. All three ancestors therefore
             // change along with the leaf.
             return patch("leaf", {{"status", "done"}});
         },
         {"root", "a", "b", "leaf"},
         {}},
        {"a task without a parent",
         [&] {
             return patch("lone", {{"status", "inprogress"}});
         },
         {"lone"},
         {}},
        {"a new top-level task", [&] { return create("First", nullptr); }, {"First"}, {}},
        {"a new subtask: its ancestors' roll-ups fall",
         [&] { return create("Second", id("b")); },
         {"root", "a", "b", "Second"},
         {}},
        {"dropped work stays dropped: no roll-up moves",
         [&] {
             // Neither cancelled nor skipped work counts in the mean, so root keeps its progress
             // and stays out of the answer.
             return patch("gone", {{"status", "skipped"}});
         },
         {"gone"},
         {}},
        {"a title only",
         [&] {
             return patch("leaf2", {{"titleMarkdown", "Renamed"}});
         },
         {"leaf2"},
         {}},
        {"nothing changes",
         [&] {
             // The title is already "Lone", so the write succeeds but both lists are empty, and
             // the tags before and after must fit an unchanged list.
             return patch("lone", {{"titleMarkdown", "Lone"}});
         },
         {},
         {}},
        {"a subtask becomes a top-level task: the old parent chain moves",
         [&] { return move("Second", "Deep", "Deep/Doing"); },
         {"root", "a", "b", "Second"},
         {}},
        {"a tree moves within its category",
         [&] { return move("top2", "Deep", "Deep/Doing"); },
         {"top2", "kid2"},
         {}},
        {"a tree moves to another category",
         [&] { return move("top2", "Deep", "Deep/Later"); },
         {"top2", "kid2"},
         {}},
        {"a top-level task with subtasks is done",
         [&] {
             // Just the parent's own record changes; kid2 keeps its status and progress and must
             // not be reported.
             return patch("top2", {{"status", "done"}});
         },
         {"top2"},
         {}},
        {"a subtree moves to another board: it leaves, its old ancestors move",
         [&] { return move("b", "Other", "Other/Inbox"); },
         {"root", "a"},
         {"b", "leaf", "leaf2"}},
    };
    for (const auto& c : cases) {
        // Read immediately before the write, as a client would hold it; the read after the write
        // supplies the other side of the comparison.
        const Reply held = ann.get(list_path());
        const Reply answer = c.write();
        ASSERT_LT(answer.status, 300) << c.what << ": " << answer.body;
        // A created item is named by its title before named() needs it, and so that later cases
        // can find it through id().
        if (answer.status == 201)
            refs[answer.json_body()["itemId"]] = answer.json_body()["titleMarkdown"];
        const json lists = answer.json_body()["itemLists"];
        // One entry even for the move to the Other board: the change described is that of the Deep
        // list, whose tags are compared below.
        ASSERT_EQ(lists.size(), 1u) << c.what;
        const json& change = lists[0];
        const Reply now = ann.get(list_path());
        // The two tags let a client apply the change only to the list it was computed from, and
        // then know which version it holds.
        EXPECT_EQ(change["before"], held.header("etag")) << c.what;
        EXPECT_EQ(change["after"], now.header("etag")) << c.what;
        const json expected = list_diff(held.json_body(), now.json_body());
        EXPECT_EQ(change["items"], expected["items"]) << c.what;
        EXPECT_EQ(change["removed"], expected["removed"]) << c.what;
        // The handwritten refs back up the computed difference: if a write had no effect at all,
        // answer and difference would agree on nothing, and this line would still fail.
        EXPECT_EQ(named(change["items"]), c.changed) << c.what;
        EXPECT_EQ(named(change["removed"]), c.removed) << c.what;
    }
}
