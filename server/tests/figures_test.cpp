// What the server works out for the page: rolled-up progress, last change and archive time,
// automatic archiving, activity, reports, the archiving setting, and task icons.

#include "support.hpp"
#include "util/crypto.hpp"
#include "util/time.hpp"

#include <gtest/gtest.h>

using namespace track;
using namespace track::testing;

namespace {
// GoogleTest builds a new fixture for each test, so changes and clock moves do not carry over. The
// server is declared before the clients because members are constructed in that order and the
// clients are built from it.
struct Figures : ::testing::Test {
    TestServer server{team_seed()};
    Client ann{server}, bo{server};
    void SetUp() override {
        ann.sign_in("ann", "ann-password");
        bo.sign_in("bo", "bo-password");
    }
    std::string launch() const { return server.id("boards", "Launch"); }
    // Looks the board up in the list as the given client sees it, archived boards included, and
    // gives null when the list lacks it.
    json board(Client& c, const std::string& id) {
        for (const auto& b : c.get(api("boards/")).json_body())
            if (b["boardId"] == id) return b;
        return nullptr;
    }
    // Reads through Ann and only from Launch, so an item on another board comes back as null.
    // Nothing is cached: each call shows the server's present state.
    json item(const std::string& id) {
        for (const auto& i : ann.get(api("items/?boardId=" + launch())).json_body())
            if (i["itemId"] == id) return i;
        return nullptr;
    }
    // Makes the change as Ann and returns the HTTP status. The versions are fetched anew just
    // before the PATCH, so calls in a row do not conflict with the versions the previous one left
    // behind.
    int set_status(const std::string& id, const char* status) {
        return ann
            .send("PATCH", api("items/" + id + "/"),
                  {{"expectedVersions", item(id)["fieldVersions"]},
                   {"changes", {{"status", status}}}})
            .status;
    }
};

// The length 16 is given because the literal holds NUL bytes; without it the string would end
// after the first 8. With the 40 filler bytes the image is 56 bytes long.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(40, '\1');
} // namespace

TEST_F(Figures, ProgressRollsUpAndBoardsKnowTheirLastChange) {
    const std::string parent = server.id("items", "parent"), child = server.id("items", "child"),
                      grand = server.id("items", "grandchild");
    EXPECT_EQ(item(parent)["effectiveProgressPercent"], 0.0);
    ASSERT_EQ(set_status(grand, "inprogress"), 200);
    // In progress with no percentage means unknown, not 0, and one unknown subtask two levels down
    // leaves the parent's figure unknown too.
    EXPECT_TRUE(item(parent)["effectiveProgressPercent"].is_null()) << "a subtask without a value";
    ASSERT_EQ(set_status(grand, "done"), 200);
    // Done counts as 100, and it passes through the child to the parent although neither of them
    // was changed.
    EXPECT_EQ(item(child)["effectiveProgressPercent"], 100.0);
    EXPECT_EQ(item(parent)["effectiveProgressPercent"], 100.0);
    ASSERT_EQ(set_status(parent, "cancelled"), 200);
    // A cancelled task has no progress of its own, even while the subtasks under it are done.
    EXPECT_TRUE(item(parent)["effectiveProgressPercent"].is_null());

    // The clock moves on so that the next change gets a later time than the seeding and the
    // changes above. The times are ISO text in one format, so comparing them as strings compares
    // them in time.
    server.advance(std::chrono::hours(1));
    const std::string before = board(ann, launch())["lastChangeAt"];
    ASSERT_EQ(set_status(child, "blocked"), 200);
    const json after = board(ann, launch());
    EXPECT_GT(after["lastChangeAt"].get<std::string>(), before);
    // The archive time is worked out from the last change plus seven days: a change at noon on the
    // 1st gives noon on the 8th.
    EXPECT_EQ(after["archivesAt"],
              iso(*parse_iso(after["lastChangeAt"].get<std::string>()) + kDay * 7));
}

TEST_F(Figures, IdleBoardsAreArchivedUnlessKeptOrOptedOut) {
    const std::string side = server.id("boards", "Side");
    ASSERT_EQ(ann.send("PATCH", api("boards/" + side + "/"), {{"keepActive", true}}).status, 200);
    EXPECT_TRUE(board(ann, side)["archivesAt"].is_null());
    // Relies on the list putting the Current board first.
    const std::string current = ann.get(api("boards/")).json_body()[0]["boardId"];
    EXPECT_TRUE(board(ann, current)["archivesAt"].is_null()) << "never the Current board";

    // A moderator who turns the setting off holds back their boards, and the list's tag moves.
    const std::string tag = ann.get(api("boards/")).header("etag");
    EXPECT_EQ(ann.get(api("settings/")).json_body()["autoArchiveBoards"], true);
    EXPECT_EQ(ann.send("PATCH", api("settings/"), {{"autoArchiveBoards", false}})
                  .json_body()["autoArchiveBoards"],
              false);
    // Only a boolean will do. The refused request leaves the setting at false, which the next
    // check depends on.
    EXPECT_EQ(ann.send("PATCH", api("settings/"), {{"autoArchiveBoards", "no"}}).status, 400);
    EXPECT_TRUE(board(ann, launch())["archivesAt"].is_null());
    // The old tag must no longer match, since turning the setting off changed the archive times in
    // the list. A 304 here would leave a polling client showing dates that no longer hold.
    EXPECT_EQ(ann.request("GET", api("boards/"), "", {{"If-None-Match", tag}}).status, 200);
    // Eight days is one more than the idle period, so at the next chores only the setting holds
    // Launch back.
    server.advance(kDay * 8);
    server.app().chores();
    EXPECT_TRUE(board(ann, launch())["archivedAt"].is_null());

    // Turning the setting on again does not restart the idle period: Launch has been idle for
    // eight days already, and the very next chores archive it.
    ann.send("PATCH", api("settings/"), {{"autoArchiveBoards", true}});
    server.app().chores();
    const json archived = board(ann, launch());
    EXPECT_FALSE(archived["archivedAt"].is_null());
    EXPECT_EQ(archived["archiveSource"], "auto");
    EXPECT_TRUE(board(ann, side)["archivedAt"].is_null()) << "kept active";
    EXPECT_TRUE(board(ann, current)["archivedAt"].is_null());
    // Restoring starts a fresh idle period.
    ann.send("POST", api("boards/" + launch() + "/restore/"), json::object());
    // The clock has not moved since the board was archived. If restoring did not count as
    // activity, the board would still be eight days idle and these chores would archive it again.
    server.app().chores();
    EXPECT_TRUE(board(ann, launch())["archivedAt"].is_null());
}

TEST_F(Figures, ActivityAndReportsAreForModerators) {
    const std::string bos = server.id("items", "bos");
    // Read through Ann but sent by Bo: field versions belong to the item, not to the person
    // reading it.
    const json v = item(bos)["fieldVersions"];
    ASSERT_EQ(
        bo.send("PATCH", api("items/" + bos + "/"),
                {{"expectedVersions", v}, {"changes", {{"status", "done"}, {"flagged", true}}}})
            .status,
        200);
    const json events = bo.get(api("items/" + bos + "/activity/")).json_body()["events"];
    // One PATCH with two fields is recorded as two events, status and flag, which with the
    // creation makes at least three.
    ASSERT_GE(events.size(), 3u);
    std::vector<std::string> actions;
    for (const auto& e : events)
        actions.push_back(e["action"]);
    EXPECT_EQ(actions.back(), "created") << "newest first";
    EXPECT_NE(std::find(actions.begin(), actions.end(), "flag"), actions.end());
    // The actions were gathered in the order of the events, so a position in one list is also the
    // index in the other.
    const auto status = std::find(actions.begin(), actions.end(), "status") - actions.begin();
    EXPECT_EQ(events[status]["detail"]["to"], "done");
    EXPECT_EQ(events[status]["actor"]["account"], "bo");

    const std::string base = api("boards/" + launch() + "/");
    for (const char* route : {"people/", "activity/?limit=100", "report/?weeks=4"}) {
        EXPECT_EQ(bo.get(base + route).status, 403) << route;
        EXPECT_EQ(ann.get(base + route).status, 200) << route;
    }
    EXPECT_EQ(ann.get(base + "activity/?limit=2").json_body()["events"].size(), 2u);
    // The number of weeks is not free: 2 and 4 are accepted in this test, 3 is refused.
    EXPECT_EQ(ann.get(base + "report/?weeks=3").status, 400);

    const json report = ann.get(base + "report/?weeks=2").json_body();
    const auto today = system_now();
    EXPECT_EQ(report["to"], iso_date(today));
    // Both ends count, so two weeks are today and the 13 days before it: a report to the 20th
    // starts on the 7th.
    EXPECT_EQ(report["from"], iso_date(today - kDay * 13));
    ASSERT_FALSE(report["samples"].empty());
    // This test has not run the chores yet, so today's entry does not wait for them; it already
    // includes the change Bo has just made.
    const json live = report["samples"].back();
    EXPECT_EQ(live["date"], iso_date(today));
    EXPECT_EQ(live["total"], 5);
    EXPECT_EQ(live["done"], 2);
    // The 14 days touch more than one calendar week, yet there is one entry: a week without
    // completions is left out, not listed with a count of 0.
    ASSERT_EQ(report["completions"].size(), 1u);
    EXPECT_EQ(report["completions"][0]["weekStart"], iso_date(week_start(today)));
    EXPECT_EQ(report["completions"][0]["count"], 2) << "the seeded Done task and Bo's";

    // Kept samples come back in date order over the period.
    server.app().chores();
    // The chores have just stored a sample for the day that now becomes yesterday. The next report
    // joins it with the figures of the new day, hence two samples.
    server.advance(kDay);
    const json later = ann.get(base + "report/?weeks=2").json_body();
    ASSERT_EQ(later["samples"].size(), 2u);
    EXPECT_LT(later["samples"][0]["date"].get<std::string>(),
              later["samples"][1]["date"].get<std::string>());

    json people = ann.get(base + "people/").json_body()["people"];
    std::vector<std::string> names;
    for (const auto& p : people)
        names.push_back(p["account"]);
    EXPECT_EQ(names, (std::vector<std::string>{"ann", "bo"}));
    EXPECT_EQ(people[0]["role"], "moderator");
    // Bo's change to his task above is what gives him a last activity.
    EXPECT_FALSE(people[1]["lastActivityAt"].is_null());
}

TEST_F(Figures, IconsAreCheckedStoredAndServedSafely) {
    // Takes raw bytes and encodes them, as the API expects Base64 inside JSON. Cases about bad
    // encoding therefore have to build their request by hand.
    const auto upload = [&](Client& c, const std::string& bytes, const char* name = "icon.png") {
        return c.send("POST", api("icons/"), {{"filename", name}, {"data", base64(bytes)}});
    };
    struct Case {
        std::string bytes;
        std::string code;
    };
    // The cases differ in the reason for refusal, so the code is checked and not just the 400. The
    // large ones are padded with harmless bytes to leave size as the only objection: the SVG comes
    // to 307,211 bytes and the PNG to 1,048,632, which is 56 over 1 MiB.
    const std::vector<Case> refused = {
        {"plain text", "iconFormat"},
        {"<svg onload=\"alert(1)\"/>", "iconUnsafe"},
        {"<svg><script>1</script></svg>", "iconUnsafe"},
        {"<svg>" + std::string(300 * 1024, ' ') + "</svg>", "iconTooLarge"},
        {kPng + std::string(1024 * 1024, '\0'), "iconTooLarge"},
    };
    for (const auto& c : refused) {
        const Reply r = upload(ann, c.bytes);
        EXPECT_EQ(r.status, 400) << c.code;
        EXPECT_EQ(r.json_body()["error"]["code"], c.code) << r.body.substr(0, 200);
    }
    // Four characters is a valid Base64 length, so it is the characters themselves that are
    // refused. A request with no data at all gets the same code.
    EXPECT_EQ(ann.send("POST", api("icons/"), {{"filename", "a.png"}, {"data", "@@@@"}})
                  .json_body()["error"]["code"],
              "iconData");
    EXPECT_EQ(ann.send("POST", api("icons/"), {{"filename", "a.png"}}).json_body()["error"]["code"],
              "iconData");
    EXPECT_NE(upload(ann, "<svg onload=\"x\"/>").json_body()["error"]["detail"], "");

    const Reply made = upload(ann, kPng);
    ASSERT_EQ(made.status, 201);
    const std::string id = made.json_body()["iconId"];
    EXPECT_EQ(made.json_body()["url"], "/api/track/icons/" + id + "/");
    EXPECT_EQ(ann.get(api("icons/")).json_body()["icons"][0]["iconId"], id);

    const Reply bytes = ann.get(api("icons/" + id + "/"));
    EXPECT_EQ(bytes.body, kPng);
    EXPECT_EQ(bytes.header("content-type"), "image/png");
    // Only the first seven characters are compared, the length of the word, so the directives
    // after it can change without breaking the test.
    EXPECT_EQ(bytes.header("content-security-policy").substr(0, 7), "sandbox");
    EXPECT_EQ(bytes.header("x-content-type-options"), "nosniff");
    // The same image can be had as JSON with its content type, and decoding it must give back
    // exactly the uploaded bytes.
    const json encoded = ann.get(api("icons/" + id + "/?encoding=base64")).json_body();
    EXPECT_EQ(encoded["contentType"], "image/png");
    EXPECT_EQ(base64_decode(encoded["data"].get<std::string>()), kPng);
    EXPECT_EQ(bo.get(api("icons/" + id + "/")).status, 404) << "not used where Bo can see it";

    // In use on a shared board: Bo may see it but not remove it; Ann may not remove it while her
    // own task shows it.
    const std::string task = server.id("items", "parent");
    // The versions come from the fixture's lookup, which goes through Ann and Launch, whichever
    // client sends the change. The item must therefore be on Launch.
    const auto set_icon = [&](Client& c, const std::string& on, const json& changes) {
        return c.send("PATCH", api("items/" + on + "/"),
                      {{"expectedVersions", item(on)["fieldVersions"]}, {"changes", changes}});
    };
    ASSERT_EQ(set_icon(ann, task, {{"iconId", id}}).status, 200);
    EXPECT_EQ(item(task)["icon"],
              json({{"kind", "image"}, {"iconId", id}, {"url", "/api/track/icons/" + id + "/"}}));
    // Access follows use. The same request gave Bo 404 before the image was on a board he shares,
    // and now that he can see it, his attempt to delete it gets 403.
    EXPECT_EQ(bo.get(api("icons/" + id + "/")).status, 200);
    EXPECT_EQ(bo.request("DELETE", api("icons/" + id + "/")).status, 403);
    const Reply in_use = ann.request("DELETE", api("icons/" + id + "/"));
    EXPECT_EQ(in_use.status, 409);
    EXPECT_EQ(in_use.json_body()["error"]["code"], "iconInUse");
    // One change takes the image off and puts a built-in icon in its place. That ends Ann's own
    // use, so the deletion below goes through, and repeating it finds nothing.
    ASSERT_EQ(set_icon(ann, task, {{"iconId", nullptr}, {"iconName", "star"}}).status, 200);
    EXPECT_EQ(item(task)["icon"], json({{"kind", "builtin"}, {"name", "star"}}));
    EXPECT_EQ(ann.request("DELETE", api("icons/" + id + "/")).status, 204);
    EXPECT_EQ(ann.request("DELETE", api("icons/" + id + "/")).status, 404);
}

TEST_F(Figures, TheUploaderCanWithdrawAnImageThatOthersTookUp) {
    const std::string launch = server.id("boards", "Launch");
    const std::string mine = server.id("items", "parent"), bos = server.id("items", "bos");
    const Reply made =
        ann.send("POST", api("icons/"), {{"filename", "icon.png"}, {"data", base64(kPng)}});
    ASSERT_EQ(made.status, 201);
    const std::string id = made.json_body()["iconId"];
    // Here only the image id is changed, and null takes the image off the item.
    const auto set_icon = [&](Client& c, const std::string& on, const json& icon_id) {
        return c.send(
            "PATCH", api("items/" + on + "/"),
            {{"expectedVersions", item(on)["fieldVersions"]}, {"changes", {{"iconId", icon_id}}}});
    };
    // Bo sees it on Ann's task and takes it up for his own, on the shared board and on a board
    // of his own that Ann cannot see.
    ASSERT_EQ(set_icon(ann, mine, id).status, 200);
    ASSERT_EQ(set_icon(bo, bos, id).status, 200);
    // From here to the end of the test this variable hides the fixture's method of the same name.
    const json board = bo.send("POST", api("boards/"), {{"title", "Bo's own"}}).json_body();
    const std::string own = board["boardId"];
    const std::string inbox =
        bo.send("POST", api("categories/"), {{"boardId", own}, {"name", "Inbox"}})
            .json_body()["categoryId"];
    const Reply hidden = bo.send(
        "POST", api("items/"),
        {{"boardId", own}, {"categoryId", inbox}, {"titleMarkdown", "Mine"}, {"iconId", id}});
    ASSERT_EQ(hidden.status, 201) << hidden.body;

    // Ann's own task still shows it: that one she changes first.
    EXPECT_EQ(ann.request("DELETE", api("icons/" + id + "/")).json_body()["error"]["code"],
              "iconInUse");
    ASSERT_EQ(set_icon(ann, mine, nullptr).status, 200);
    // The list's tag and Bo's item are kept after Ann's last edit and before the deletion, so a
    // difference found later can only come from the deletion.
    const Reply list = bo.get(api("items/?boardId=" + launch));
    const json before = item(bos);

    // Succeeds although two of Bo's tasks still show the image: use by other people does not block
    // the uploader, and the deletion clears it from their tasks.
    EXPECT_EQ(ann.request("DELETE", api("icons/" + id + "/")).status, 204);
    EXPECT_TRUE(item(bos)["icon"].is_null()) << item(bos)["icon"];
    // The icon's version has to move with its value, or an edit based on the old icon would pass
    // as current. The title checks that the rest of the task is left alone.
    EXPECT_NE(item(bos)["fieldVersions"]["icon"], before["fieldVersions"]["icon"]);
    EXPECT_EQ(item(bos)["titleMarkdown"], before["titleMarkdown"]);
    // Ann cannot see this board, but the clearing reaches it all the same. The task made above is
    // the only one on it.
    EXPECT_TRUE(bo.get(api("items/?boardId=" + own)).json_body()[0]["icon"].is_null());
    EXPECT_EQ(bo.get(api("icons/" + id + "/")).status, 404);
    // Whoever polls the board reads the change, not a 304.
    EXPECT_EQ(bo.request("GET", api("items/?boardId=" + launch), "",
                         {{"If-None-Match", list.header("etag")}})
                  .status,
              200);
}

TEST_F(Figures, AtMostAHundredIconsInUsePerPerson) {
    const std::string board_id = server.id("boards", "Side");
    const std::string category = server.id("categories", "Side/Inbox");
    // The loop runs to the server's own constant, so the test follows the limit if it changes.
    // Each image is also put on a task, because the limit is on icons in use.
    for (int n = 0; n < kIconsInUseLimit; ++n) {
        // The number is added after the 56 image bytes so that each upload differs in content
        // while its opening bytes still mark it as a PNG.
        const Reply icon =
            ann.send("POST", api("icons/"),
                     {{"filename", "i.png"}, {"data", base64(kPng + std::to_string(n))}});
        ASSERT_EQ(icon.status, 201) << n;
        ASSERT_EQ(ann.send("POST", api("items/"),
                           {{"boardId", board_id},
                            {"categoryId", category},
                            {"titleMarkdown", "T"},
                            {"iconId", icon.json_body()["iconId"]}})
                      .status,
                  201);
    }
    // Refused at the upload, before any task could use the image. These bytes carry no number and
    // so match none of the earlier images, and the code tells this 400 from one about the format
    // or size.
    const Reply over =
        ann.send("POST", api("icons/"), {{"filename", "i.png"}, {"data", base64(kPng)}});
    EXPECT_EQ(over.status, 400);
    EXPECT_EQ(over.json_body()["error"]["code"], "iconLimit");
}
