// The older-server mode: the fields, priorities, entity tags and routes an older server lacks.

#include "support.hpp"

#include <gtest/gtest.h>

using namespace track;
using namespace track::testing;

TEST(Older, LeavesOutWhatOlderServersDoNotHave) {
    // The seed is the one other tests use, so the differences below come from the mode alone.
    TestServer server(team_seed(), Mode::older);
    Client ann(server);
    ann.sign_in("ann", "ann-password");

    const Reply boards = ann.get(api("boards/"));
    ASSERT_EQ(boards.status, 200);
    // header() gives an empty string for a header that was not sent, so this checks for absence.
    EXPECT_EQ(boards.header("etag"), "");
    for (const auto& b : boards.json_body())
        for (const char* key : {"lastChangeAt", "archiveSource", "keepActive", "archivesAt"})
            EXPECT_FALSE(b.contains(key)) << key;
    const std::string launch = server.id("boards", "Launch");
    const std::string items = api("items/?boardId=" + launch);
    // In HTTP a "*" here matches whatever the resource currently is, so a server that honoured it
    // would answer 304.
    const Reply list = ann.request("GET", items, "", {{"If-None-Match", "*"}});
    EXPECT_EQ(list.status, 200) << "no entity tags, so every read is full";
    EXPECT_EQ(list.header("etag"), "");
    const json first = list.json_body()[0];
    EXPECT_EQ(first["createdBy"], "ann");
    EXPECT_FALSE(first.contains("creator"));

    const std::string id = server.id("items", "bos");
    json versions;
    for (const auto& i : list.json_body())
        if (i["itemId"] == id) versions = i["fieldVersions"];
    // A change must carry the field versions last read. Priorities 0 and 4 are refused while 3 and
    // 1 are accepted, one after the other on the same item.
    for (const auto& [priority, status] :
         std::vector<std::pair<int, int>>{{0, 400}, {4, 400}, {3, 200}, {1, 200}}) {
        const Reply r =
            ann.send("PATCH", api("items/" + id + "/"),
                     {{"expectedVersions", versions}, {"changes", {{"priority", priority}}}});
        EXPECT_EQ(r.status, status) << priority;
        // A refused change leaves the item alone, so the versions in hand stay good for the next
        // round.
        if (r.status != 200) continue;
        // A successful change moves the versions on; sending the old ones again would no longer
        // match the item.
        versions = r.json_body()["item"]["fieldVersions"];
        EXPECT_FALSE(r.json_body().contains("itemLists")) << "no tags to follow";
    }
    EXPECT_EQ(ann.send("PATCH", api("boards/" + launch + "/"), {{"keepActive", true}}).status, 400);

    // Without item lists to follow, an answer's roll-up is the one a read then gives: a task's
    // comes from its subtasks (Child, in progress, holds Grandchild at To do: 0).
    const std::string child = server.id("items", "child");
    // Until here versions belonged to another item, so Child's own are read afresh.
    for (const auto& i : ann.get(items).json_body())
        if (i["itemId"] == child) versions = i["fieldVersions"];
    // Child has one subtask, Grandchild, which has made no progress. Child's own move to in
    // progress must therefore not raise the figure above 0.
    const Reply patched =
        ann.send("PATCH", api("items/" + child + "/"),
                 {{"expectedVersions", versions}, {"changes", {{"status", "inprogress"}}}});
    ASSERT_EQ(patched.status, 200);
    EXPECT_EQ(patched.json_body()["item"]["effectiveProgressPercent"], 0.0);
    json read;
    for (const auto& i : ann.get(items).json_body())
        if (i["itemId"] == child) read = i;
    EXPECT_EQ(read["effectiveProgressPercent"], 0.0);

    // Routes an older server does not have answer an HTML page, never JSON.
    for (const std::string& path :
         {api("items/" + id + "/activity/"), api("boards/" + launch + "/people/"),
          api("boards/" + launch + "/activity/?limit=100"),
          api("boards/" + launch + "/report/?weeks=4"), api("settings/"), api("icons/"),
          api("icons/1/?encoding=base64")}) {
        const Reply r = ann.get(path);
        EXPECT_EQ(r.status, 404) << path;
        // "text/html" is nine characters long, so a charset after it does not matter.
        EXPECT_EQ(r.header("content-type").substr(0, 9), "text/html") << path;
        // json_body() gives a discarded value for text that is not JSON instead of throwing, which
        // makes this check possible.
        EXPECT_TRUE(r.json_body().is_discarded()) << path;
    }
    // Writing to such a route is refused like reading it, even with a body of the expected form.
    EXPECT_EQ(ann.send("POST", api("icons/"), {{"filename", "a.png"}, {"data", "AAAA"}}).status,
              404);
    // What older servers do have still works.
    EXPECT_EQ(
        ann.request("DELETE", api("categories/" + server.id("categories", "Launch/Later") + "/"))
            .status,
        200);
}
