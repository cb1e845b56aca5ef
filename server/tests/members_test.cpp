// A board's members: moderators add people by user name, change roles and remove members over
// the API; the command line's board lookup; and the removed person's next poll.

#include "services/members.hpp"
#include "services/seed.hpp"
#include "team_test.hpp"

#include <gtest/gtest.h>

using namespace track;
using namespace track::testing;

namespace {
// The helpers act through the API as a client would, except account, which looks up an id recorded
// when the seed was loaded.
struct BoardMembers : TeamTest {
    std::string account(const char* name) { return server.id("accounts", name); }
    // Without an account id this is the collection that POST adds to; with one it is the single
    // membership that PATCH and DELETE act on. For example, board 7 gives
    // /api/track/boards/7/members/, and account 3 on it gives /api/track/boards/7/members/3/.
    std::string members(const std::string& board_id, const std::string& account_id = {}) {
        return api("boards/" + board_id + "/members/" +
                   (account_id.empty() ? "" : account_id + "/"));
    }
    // The board list as the person's poll reads it: {board title: role}.
    std::map<std::string, std::string> roles(Client& c) {
        // Titles are the keys, so two boards of one title would collapse into a single entry. Use
        // this only where the person's boards have distinct titles.
        std::map<std::string, std::string> out;
        for (const auto& b : c.get(api("boards/")).json_body())
            out[b["title"]] = b["memberRole"];
        return out;
    }
    // Reads the list as ann whoever is asked about, so ann must still be able to see the board. A
    // name that is not listed gives a null value, which the caller must rule out before reading
    // fields from it.
    json person(const std::string& board_id, const std::string& name) {
        const json people = ann.get(api("boards/" + board_id + "/people/")).json_body();
        for (const auto& p : people["people"])
            if (p["account"] == name) return p;
        return nullptr;
    }
};

// A coded refusal holds an object under "error" with its "code" inside. A body without "error",
// such as a field refusal, gives an empty string.
std::string code_of(const Reply& r) {
    const json body = r.json_body();
    return body.contains("error") ? body["error"].value("code", "") : "";
}
} // namespace

TEST_F(BoardMembers, AModeratorAddsChangesAndRemoves) {
    const std::string launch = board("Launch");
    const Reply added = ann.send("POST", members(launch), {{"account", "CY"}, {"role", "member"}});
    ASSERT_EQ(added.status, 201) << added.body;
    EXPECT_EQ(added.json_body()["account"], "cy"); // found regardless of case
    EXPECT_EQ(added.json_body()["accountId"], account("cy"));
    // Read as cy, not ann, so it shows that the new member sees the board. at() throws if the
    // board is absent, which fails the test too.
    EXPECT_EQ(roles(cy).at("Launch"), "member");

    const Reply promoted =
        ann.send("PATCH", members(launch, account("cy")), {{"role", "moderator"}});
    ASSERT_EQ(promoted.status, 200) << promoted.body;
    EXPECT_EQ(promoted.json_body()["role"], "moderator");
    EXPECT_EQ(roles(cy).at("Launch"), "moderator");
    // Cy may now manage people too.
    EXPECT_EQ(cy.send("PATCH", members(launch, account("bo")), {{"role", "moderator"}}).status,
              200);

    // Bo's poll loses the board at once: the list's tag moves and the items are gone.
    const Reply before = bo.get(api("boards/"));
    ASSERT_EQ(ann.request("DELETE", members(launch, account("bo"))).status, 204);
    // The tag was taken before the removal. Were it still valid the answer would be 304, and bo's
    // client would go on showing the board it already has.
    const Reply after =
        bo.request("GET", api("boards/"), "", {{"If-None-Match", before.header("etag")}});
    ASSERT_EQ(after.status, 200);
    EXPECT_EQ(roles(bo).count("Launch"), 0u);
    // The answer is 404, not 403: to someone who is no longer a member the board does not exist.
    EXPECT_EQ(bo.get(api("items/?boardId=" + launch)).status, 404);
    // Bo stays on the Team page as a former member, with his work.
    const json former = person(launch, "bo");
    // Must stop the test on null, because reading a key from a constant null value throws.
    ASSERT_FALSE(former.is_null());
    EXPECT_EQ(former["member"], false);

    // Added again later, bo is a member once more.
    EXPECT_EQ(ann.send("POST", members(launch), {{"account", "bo"}}).status, 201);
    // The request above sent no role, so "member" is the default, and nothing is left over from
    // bo's earlier time as moderator.
    EXPECT_EQ(roles(bo).at("Launch"), "member");
}

TEST_F(BoardMembers, RefusalsAreShapedAsEverywhereElse) {
    const std::string launch = board("Launch");
    // Side is archived before the table is built, ready for the archived case further down.
    ASSERT_EQ(ann.send("POST", api("boards/" + board("Side") + "/archive/"), json::object()).status,
              200);
    // The seed names no board called Current, so its id cannot be looked up by name and is found
    // in ann's own list instead.
    const std::string current = [&] {
        for (const auto& b : ann.get(api("boards/")).json_body())
            if (b["title"] == "Current") return b["boardId"].get<std::string>();
        return std::string();
    }();
    // `shape`: the field of a field refusal, the code of a coded refusal, or "detail".
    struct Case {
        const char* why;
        Client* who;
        std::string method, target;
        // Null means a request without a body. An empty object is still a body, as in the case
        // that sends no name at all.
        json body;
        int status;
        std::string shape;
    };
    // The cases share one server and each must leave it unchanged. If a refusal wrongly went
    // through, later rows could fail as well: cy added to Launch by an early row would spoil the
    // one that removes someone who is not a member.
    const std::vector<Case> cases = {
        {"a member may not add people",
         &bo,
         "POST",
         members(launch),
         {{"account", "cy"}},
         403,
         "detail"},
        {"a stranger does not see the board",
         &cy,
         "POST",
         members(launch),
         {{"account", "cy"}},
         404,
         "detail"},
        {"a stranger cannot remove either", &cy, "DELETE", members(launch, account("bo")), nullptr,
         404, "detail"},
        {"a member may not change roles",
         &bo,
         "PATCH",
         members(launch, account("bo")),
         {{"role", "moderator"}},
         403,
         "detail"},
        {"no such account", &ann, "POST", members(launch), {{"account", "nobody"}}, 400, "account"},
        {"no name at all", &ann, "POST", members(launch), json::object(), 400, "account"},
        {"already a member", &ann, "POST", members(launch), {{"account", "bo"}}, 400, "account"},
        {"an unknown role",
         &ann,
         "POST",
         members(launch),
         {{"account", "cy"}, {"role", "owner"}},
         400,
         "role"},
        {"an archived board takes no changes",
         &ann,
         "POST",
         members(board("Side")),
         {{"account", "cy"}},
         403,
         "boardArchived"},
        {"a Current board is its owner's alone",
         &ann,
         "POST",
         members(current),
         {{"account", "bo"}},
         400,
         "systemBoard"},
        {"the last moderator cannot step down",
         &ann,
         "PATCH",
         members(launch, account("ann")),
         {{"role", "member"}},
         400,
         "lastModerator"},
        {"nor leave", &ann, "DELETE", members(launch, account("ann")), nullptr, 400,
         "lastModerator"},
        {"someone who is not a member cannot be removed", &ann, "DELETE",
         members(launch, account("cy")), nullptr, 404, "detail"},
    };
    for (const auto& c : cases) {
        const Reply r = c.body.is_null() ? c.who->request(c.method, c.target)
                                         : c.who->send(c.method, c.target, c.body);
        EXPECT_EQ(r.status, c.status) << c.why << ": " << r.body;
        const json body = r.json_body();
        // Either form will do: "account" is found as a key of the body itself, while
        // "lastModerator" is found as the code inside "error".
        const bool shaped = body.contains(c.shape) || code_of(r) == c.shape;
        EXPECT_TRUE(shaped) << c.why << ": " << r.body;
    }
    // Nothing of that changed the board's members.
    EXPECT_EQ(roles(bo).at("Launch"), "member");
    // Several of the refused requests tried to add cy to Launch, so one that was refused but still
    // applied would show here.
    EXPECT_EQ(roles(cy).count("Launch"), 0u);
}

TEST_F(BoardMembers, TheCommandLineNamesBoardsByIdOrName) {
    // Calls the service in-process, while the results are read back through the API, so both must
    // work on the same data.
    auto& m = server.app().services().members;
    const auto placed = m.add_by_name("Launch", "cy", "moderator");
    EXPECT_EQ(placed.board.id, std::stoll(board("Launch")));
    EXPECT_EQ(roles(cy).at("Launch"), "moderator");
    // The same parameter took a title above and takes an id here.
    m.remove_by_name(board("Launch"), "cy");
    EXPECT_EQ(roles(cy).count("Launch"), 0u);
    EXPECT_THROW(m.add_by_name("No such board", "cy", "member"), std::runtime_error);
    // Two boards of one name: the id must say which.
    ASSERT_EQ(bo.send("POST", api("boards/"), {{"title", "Launch"}}).status, 201);
    // Written out instead of EXPECT_THROW because the message matters too: it has to contain the
    // id of ann's Launch, so that whoever typed the name can pick the right board.
    try {
        m.add_by_name("Launch", "cy", "member");
        FAIL() << "an ambiguous name was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(board("Launch")), std::string::npos) << e.what();
    }
}

TEST_F(BoardMembers, TheDemoIsMadeWhenMissingEvenBesideOtherAccounts) {
    Env& env = server.app().services().env;
    // The seed's accounts already exist, so what counts is whether the demo account is there, not
    // whether the database is empty.
    EXPECT_TRUE(ensure_demo(env, "demo-password-1"));
    EXPECT_FALSE(ensure_demo(env, "demo-password-2"));
    Client demo(server);
    // The first password still works, so the second call left the existing account as it was.
    // sign_in throws if it is refused.
    demo.sign_in("demo", "demo-password-1");
    EXPECT_EQ(roles(demo).count("Website relaunch"), 1u);
}
