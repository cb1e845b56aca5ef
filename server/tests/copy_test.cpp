// copy-data: a SQLite store with some history, copied into an empty PostgreSQL database, answers
// every read as the original did, entity tags included; a copy is whole or not at all.

#include "storage/copy.hpp"
#include "storage/postgres/pg.hpp"
#include "storage/sqlite/sqlite.hpp"
#include "support.hpp"
#include "util/crypto.hpp"

#include <gtest/gtest.h>

using namespace track;
using namespace track::testing;

namespace {
// Enough of a PNG for the content check (the icon kinds are told by their first bytes).
const std::string kPng =
    base64(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(40, '\1'));

// Opens a connection of its own for each call, so it sees only what the copy has committed. The
// table name is joined into the SQL because PostgreSQL cannot bind an identifier as a parameter.
long long rows_in(const std::string& address, const char* table) {
    pg::Conn conn(address);
    pg::Stmt s(conn, std::string("SELECT COUNT(*) FROM ") + table);
    s.step();
    return s.int64(0);
}

// A skip in SetUp keeps the test body from running, so these tests do work only when the suite is
// set to the PostgreSQL store.
struct Copy : ::testing::Test {
    void SetUp() override {
        if (test_store() != Store::postgres)
            GTEST_SKIP() << "copies into the PostgreSQL test cluster; runs as postgres.Copy.*";
    }
};
} // namespace

TEST_F(Copy, TheCopyAnswersEveryReadAsTheOriginalDid) {
    // The store is named outright because the fixture lets the test run only when the suite's own
    // store is PostgreSQL, while the source of the copy has to be SQLite.
    TestServer original{team_seed(), Mode::current, Store::sqlite};
    // Both tokens are issued before the copy and later presented to both servers, so the copied
    // database must also honour sign-ins made on the original.
    const std::string ann_token = device_token(original, "ann", "ann-password");
    const std::string bo_token = device_token(original, "bo", "bo-password");
    Client ann(original);
    ann.bearer(ann_token);
    const std::string launch = original.id("boards", "Launch");
    // Some history: changes, activity, an icon in use, a sample, a former member, a to-do link.
    const json versions = [&] {
        // A change must carry the versions the client last saw, so they are read from the list
        // first; a missing child gives null.
        for (const auto& i : ann.get(api("items/?boardId=" + launch)).json_body())
            if (i["itemId"] == original.id("items", "child")) return i["fieldVersions"];
        return json();
    }();
    ASSERT_EQ(ann.send("PATCH", api("items/" + original.id("items", "child") + "/"),
                       {{"expectedVersions", versions},
                        {"changes", {{"status", "done"}, {"percentComplete", 12.5}}}})
                  .status,
              200);
    const Reply icon = ann.send("POST", api("icons/"), {{"filename", "dot.png"}, {"data", kPng}});
    ASSERT_EQ(icon.status, 201) << icon.body;
    ASSERT_EQ(ann.send("POST", api("items/"),
                       {{"boardId", launch},
                        {"categoryId", original.id("categories", "Launch/Later")},
                        {"titleMarkdown", "With an icon"},
                        {"iconId", icon.json_body()["iconId"]}})
                  .status,
              201);
    ASSERT_EQ(ann.send("POST", api("items/" + original.id("items", "bos") + "/link-elvo-list/"),
                       {{"todoId", original.ids()["todos"]["Milk"]}})
                  .status,
              204);
    original.app().chores(); // today's samples
    ASSERT_EQ(ann.request("DELETE", api("boards/" + original.id("boards", "Side") + "/members/" +
                                        original.id("accounts", "bo") + "/"))
                  .status,
              204);

    TestDatabase target(Store::postgres);
    // From here on the original is only read. A write to it after this call would make the two
    // servers differ for a reason that has nothing to do with the copy.
    const CopyCounts counts = copy_to_postgres(original.database(), target.address());
    // Returns -1 for a table absent from the counts, which tells it apart from a table copied with
    // 0 rows.
    const auto count = [&](const std::string& table) {
        for (const auto& [name, n] : counts)
            if (name == table) return n;
        return -1LL;
    };
    EXPECT_EQ(count("accounts"), 3);
    EXPECT_EQ(count("icons"), 1);
    EXPECT_GT(count("events"), 0);
    EXPECT_GT(count("samples"), 0);

    TestServer copy{TestServer::OnDatabase{}, target.address()};
    std::vector<std::string> reads = {
        "/api/whoami/",
        "/api/destinations/",
        api("session/"),
        api("boards/"),
        api("categories/"),
        api("settings/"),
        api("icons/"),
        api("items/elvo-list/"),
        api("icons/" + icon.json_body()["iconId"].get<std::string>() + "/")};
    // The paths are collected from the original as Ann sees it: a board with two items adds 3 + 1
    // + 2 = 6. Bo asks for the same list below, so the answers that refuse him have to agree as
    // well.
    for (const auto& b : ann.get(api("boards/")).json_body()) {
        const std::string id = b["boardId"];
        for (const char* what : {"people/", "activity/", "report/?weeks=4"})
            reads.push_back(api("boards/" + id + "/" + what));
        reads.push_back(api("items/?boardId=" + id));
        for (const auto& i : ann.get(api("items/?boardId=" + id)).json_body())
            reads.push_back(api("items/" + i["itemId"].get<std::string>() + "/activity/"));
    }
    for (const std::string& token : {ann_token, bo_token}) {
        // One Host name for both, so the answers that name the server's own address agree.
        Client before(original), after(copy);
        before.bearer(token).host("localhost");
        after.bearer(token).host("localhost");
        for (const auto& target_path : reads) {
            // Bodies are compared as raw text, so a different key order or number format fails
            // too. The checks do not stop the test, and one run names each path that differs.
            const Reply a = before.get(target_path), b = after.get(target_path);
            EXPECT_EQ(a.status, b.status) << target_path;
            EXPECT_EQ(a.body, b.body) << target_path;
            EXPECT_EQ(a.header("etag"), b.header("etag")) << target_path;
        }
    }
    // New records on the copy take fresh ids after the copied ones.
    Client on_copy(copy);
    on_copy.bearer(ann_token);
    const Reply made = on_copy.send("POST", api("boards/"), {{"title", "After the move"}});
    ASSERT_EQ(made.status, 201) << made.body;
    // Ids travel as strings and are compared as numbers, since as text "9" would sort after "10".
    // An id counter left at its start would fall among the copied rows.
    EXPECT_GT(std::stoll(made.json_body()["boardId"].get<std::string>()),
              std::stoll(original.id("boards", "Private")));

    // The copy goes only into an empty database.
    EXPECT_THROW(copy_to_postgres(original.database(), target.address()), StorageError);
    // Still 3, so the refused second copy neither added the accounts again nor removed them.
    EXPECT_EQ(rows_in(target.address(), "accounts"), 3);
}

TEST_F(Copy, AStoreTheCopyDoesNotFullyKnowIsNotCopiedAtAll) {
    TestServer original{team_seed(), Mode::current, Store::sqlite};
    // The temporary connection closes at the end of this statement, so the extra table is in the
    // file before the copy begins. The copy has to refuse it, not leave it out silently.
    sql::Db(original.database()).exec("CREATE TABLE notes_of_the_future (x TEXT)");
    TestDatabase target(Store::postgres);
    EXPECT_THROW(copy_to_postgres(original.database(), target.address()), StorageError);
    EXPECT_EQ(rows_in(target.address(), "accounts"), 0);
    // The target is still without accounts, so this failure comes from the source path and not
    // from the rule that the target be empty.
    EXPECT_THROW(copy_to_postgres("/nonexistent/track.sqlite3", target.address()), StorageError);
}
