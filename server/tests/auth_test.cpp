// Sign-in, sessions and CSRF for the web build; device tokens through the account site's proof-key
// flow; attribution of an agent's display name.

#include "support.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

#include <gtest/gtest.h>

using namespace track;
using namespace track::testing;

namespace {
// Gives each test its own seeded server, since gtest builds a new fixture object for every test.
// Sessions, device tokens and a clock moved forward therefore never carry over into the next one.
// Tests reach the server through separate Client objects, each a browser or device with its own
// cookies or token, so one test can play several parties and check what each may do.
// new_category() supplies a small valid write for the checks on access.
struct Site : ::testing::Test {
    TestServer server{team_seed()};
    std::string launch() const { return server.id("boards", "Launch"); }
    json new_category(const std::string& name) const {
        return {{"boardId", launch()}, {"name", name}};
    }
};

// Reads the answer that a redirect carries in its query. Without a '?', find() gives npos, npos +
// 1 wraps to 0, and the whole text is parsed as a form.
std::map<std::string, std::string> query_of(const std::string& location) {
    return parse_form(location.substr(location.find('?') + 1));
}

// The two halves a device needs for its token: the code that came back through the browser and the
// verifier it kept to itself.
struct Approval {
    std::string code, verifier;
};

// Plays the consent step. The browser must be signed in already and hold the csrftoken cookie.
// Each call makes a new verifier and sends only its SHA-256 as the challenge, so the code is of
// use just to whoever can show the verifier.
Approval approve(const TestServer& server, Client& browser,
                 const std::string& redirect = "http://127.0.0.1:5000/callback") {
    const std::string verifier = random_token(32);
    const Reply r =
        browser.form("/account/authorize/", {{"csrfmiddlewaretoken", browser.cookie("csrftoken")},
                                             {"redirect", redirect},
                                             {"device", "Track on Linux"},
                                             {"app", "track"},
                                             {"challenge", base64url(sha256(verifier))},
                                             {"state", "st"},
                                             {"decision", "allow"}});
    EXPECT_EQ(r.status, 302);
    (void)server;
    // The lookup gives "" when the redirect has no code, so a failed approval shows up as a
    // refused exchange later on.
    return {query_of(r.header("location"))["code"], verifier};
}
} // namespace

TEST_F(Site, SessionAnswerAndSignIn) {
    Client browser(server);
    // The session route answers people who are not signed in, telling them where to sign in, while
    // the board list gives them a 401.
    const json out = browser.get(api("session/")).json_body();
    EXPECT_EQ(out["signedIn"], false);
    EXPECT_EQ(out["signInUrl"], "/login/?next=%2Ftrack%2F");
    EXPECT_EQ(out["signOutCsrfCookie"], "csrftoken");
    EXPECT_EQ(browser.get(api("boards/")).status, 401);

    const Reply page = browser.get("/login/?next=%2Ftrack%2Fb%2F3%2Fwork");
    EXPECT_EQ(page.status, 200);
    // The target has to survive in the form itself, since the password is sent in a second request
    // that no longer has the query.
    EXPECT_NE(page.body.find("value=\"/track/b/3/work\""), std::string::npos);
    // Wrong password: the form again with the sentence, no session.
    const Reply wrong =
        browser.form("/login/", {{"csrfmiddlewaretoken", browser.cookie("csrftoken")},
                                 {"username", "ann"},
                                 {"password", "nope"},
                                 {"next", "/track/"}});
    EXPECT_EQ(wrong.status, 200);
    EXPECT_NE(wrong.body.find("did not match"), std::string::npos);
    EXPECT_EQ(browser.cookie("sessionid"), "");
    // The sign-in form itself is CSRF-protected.
    EXPECT_EQ(browser
                  .form("/login/", {{"csrfmiddlewaretoken", "forged"},
                                    {"username", "ann"},
                                    {"password", "ann-password"}})
                  .status,
              403);

    // Only local targets: anything that leaves the site goes to Track instead.
    for (const auto& [next, want] :
         std::vector<std::pair<std::string, std::string>>{{"/track/b/3/work", "/track/b/3/work"},
                                                          {"//evil.example/", "/track/"},
                                                          {"https://evil.example/", "/track/"},
                                                          {"/\\evil.example", "/track/"},
                                                          {"", "/track/"}}) {
        // A new client for each target, because a session from the round before would blur the
        // result. The GET has to come first: it sets the csrftoken cookie that the form sends
        // back.
        Client c(server);
        c.get("/login/");
        // "ANN" signs in to the account "ann", so user names are matched without regard to case.
        // Of the targets, the one with the backslash matters because browsers read it as a slash,
        // which turns it into another site's address.
        const Reply r = c.form("/login/", {{"csrfmiddlewaretoken", c.cookie("csrftoken")},
                                           {"username", "ANN"},
                                           {"password", "ann-password"},
                                           {"next", next}});
        EXPECT_EQ(r.status, 302) << next;
        EXPECT_EQ(r.header("location"), want) << next;
    }
    browser.sign_in("ann", "ann-password");
    const json in = browser.get(api("session/")).json_body();
    EXPECT_EQ(in["signedIn"], true);
    EXPECT_EQ(in["account"]["accountId"], server.id("accounts", "ann"));
    EXPECT_EQ(in["account"]["name"], "Ann");
    EXPECT_NE(browser.get("/account/").body.find("Signed in as"), std::string::npos);
}

TEST_F(Site, UnsafeMethodsNeedTheCsrfHeader) {
    Client browser(server);
    browser.sign_in("ann", "ann-password");
    // From here on the headers in the table must be the only ones that count; a token added by the
    // client itself would spoil the first case.
    browser.forget_csrf_header();
    const std::string csrf = browser.cookie("csrftoken");
    const std::string target = api("categories/");
    struct Case {
        std::map<std::string, std::string> headers;
        int status;
    };
    // The third case has the right token and fails on its Origin alone, so both are checked. Only
    // the last, with the token and the server's own origin, may write.
    const std::vector<Case> cases = {
        {{}, 403},
        {{{"X-CSRFToken", "wrong"}}, 403},
        {{{"X-CSRFToken", csrf}, {"Origin", "http://evil.example"}}, 403},
        {{{"X-CSRFToken", csrf}, {"Origin", server.origin()}}, 201},
    };
    int n = 0;
    for (auto c : cases) {
        c.headers["Content-Type"] = "application/json";
        // The names run from C0 to C3, so no request can be refused as a duplicate, and a 403 has
        // to come from the CSRF check.
        const Reply r = browser.request("POST", target,
                                        new_category("C" + std::to_string(n++)).dump(), c.headers);
        EXPECT_EQ(r.status, c.status) << r.body;
        if (c.status == 403) {
            EXPECT_EQ(r.json_body()["detail"].get<std::string>().substr(0, 4), "CSRF");
        }
    }
    EXPECT_EQ(browser.get(api("boards/")).status, 200) << "reads need no header";

    // Sign-out: a form post with the token; afterwards the old cookie is worth nothing.
    const std::string old_session = browser.cookie("sessionid");
    // A refused sign-out must leave the session alone; the proper one after it still has something
    // to end.
    EXPECT_EQ(
        browser.form("/logout/", {{"csrfmiddlewaretoken", "wrong"}, {"next", "/track/"}}).status,
        403);
    const Reply out =
        browser.form("/logout/", {{"csrfmiddlewaretoken", csrf}, {"next", "/track/"}});
    EXPECT_EQ(out.status, 303);
    EXPECT_EQ(out.header("location"), "/track/");
    EXPECT_EQ(browser.cookie("sessionid"), "");
    Client replay(server);
    // The new client sends the old cookie by hand. Clearing the cookie in the browser would not be
    // enough to pass: the server itself must have ended the session.
    EXPECT_EQ(
        replay.request("GET", api("boards/"), "", {{"Cookie", "sessionid=" + old_session}}).status,
        401);
}

TEST_F(Site, ProofKeyFlowIssuesSingleUseShortLivedCodes) {
    Client browser(server);
    // Not signed in: the authorisation page sends the person to sign in first, and back.
    const std::string verifier = random_token(32);
    const std::string authorize =
        "/account/authorize/?redirect=" + url_encode("http://127.0.0.1:5000/callback") +
        "&device=Track%20on%20Linux&app=track&challenge=" + base64url(sha256(verifier)) +
        "&state=st";
    const Reply first = browser.get(authorize);
    EXPECT_EQ(first.status, 302);
    // The whole address, query included, is encoded once more into "next". Otherwise its own "&"
    // signs would cut it short and the request would be lost on the way through sign-in.
    EXPECT_EQ(first.header("location"), "/login/?next=" + url_encode(authorize));
    browser.sign_in("ann", "ann-password");
    const Reply consent = browser.get(authorize);
    EXPECT_EQ(consent.status, 200);
    EXPECT_NE(consent.body.find("Track on Linux"), std::string::npos);

    // Redirects elsewhere than this machine's listener never receive anything.
    for (const char* redirect :
         {"http://example.com/callback", "http://localhost:5000/callback",
          "https://127.0.0.1:5000/callback", "http://127.0.0.1:5000/cb?x=1"}) {
        const Reply r = browser.get("/account/authorize/?redirect=" + url_encode(redirect) +
                                    "&challenge=" + base64url(sha256(verifier)) + "&state=st");
        EXPECT_EQ(r.status, 400) << redirect;
        EXPECT_EQ(r.header("location"), "") << redirect;
    }

    Client device(server);
    // The device is a client of its own without the browser's cookies, so a code and its verifier
    // are all it has to show.
    const auto exchange = [&](const std::string& code, const std::string& v) {
        return device.send("POST", "/api/token/", {{"code", code}, {"verifier", v}});
    };
    // A right code with a wrong verifier is refused, and that spends the code.
    Approval a = approve(server, browser);
    const Reply wrong = exchange(a.code, random_token(32));
    EXPECT_EQ(wrong.status, 400);
    EXPECT_TRUE(wrong.json_body()["error"].is_string());
    // Now the verifier is the right one and the code still fails, so a code allows a single
    // attempt whether or not it succeeds. That leaves no room for trying verifiers one after
    // another.
    EXPECT_EQ(exchange(a.code, a.verifier).status, 400);

    // A good exchange works once.
    a = approve(server, browser);
    const Reply ok = exchange(a.code, a.verifier);
    ASSERT_EQ(ok.status, 200);
    const std::string token = ok.json_body()["token"];
    EXPECT_EQ(exchange(a.code, a.verifier).status, 400) << "reused code";

    // A code older than its lifetime is refused.
    a = approve(server, browser);
    // Moves the server's clock one second past the lifetime instead of waiting. The clock stays
    // there, so the browser session and the token from the good exchange must outlast this step
    // for the checks below.
    server.advance(std::chrono::seconds(Accounts::kCodeSeconds + 1));
    EXPECT_EQ(exchange(a.code, a.verifier).status, 400) << "expired code";
    EXPECT_EQ(exchange("", "").status, 400);
    EXPECT_EQ(
        device.request("POST", "/api/token/", "not json", {{"Content-Type", "application/json"}})
            .status,
        400);

    // Declining sends the browser back with an error and the state, never a code.
    const Reply declined =
        browser.form("/account/authorize/", {{"csrfmiddlewaretoken", browser.cookie("csrftoken")},
                                             {"redirect", "http://127.0.0.1:5000/callback"},
                                             {"challenge", base64url(sha256(verifier))},
                                             {"state", "st"},
                                             {"decision", "deny"}});
    // The refusal travels back on the same redirect as a code would, and the state comes along so
    // that the waiting program can tell which request it answers.
    const auto back = query_of(declined.header("location"));
    EXPECT_EQ(back.count("code"), 0u);
    EXPECT_EQ(back.at("state"), "st");
    EXPECT_EQ(back.at("error"), "You did not allow the sign-in.");

    // The device token speaks for the account on every route that takes one.
    device.bearer(token);
    const json who = device.get("/api/whoami/").json_body();
    EXPECT_EQ(who["username"], "ann");
    EXPECT_EQ(who["accountId"], server.id("accounts", "ann"));
    EXPECT_EQ(device.get("/api/destinations/").json_body()["destinations"][0]["app"], "track");
    EXPECT_EQ(device.get(api("session/")).json_body()["account"]["accountId"],
              server.id("accounts", "ann"));
    // A write passes without a CSRF header here because the token is sent on purpose with each
    // request, whereas a browser adds cookies by itself.
    EXPECT_EQ(device.send("POST", api("categories/"), new_category("By token")).status, 201)
        << "no CSRF for tokens";
    // The account page names the device by what the approval form sent: the device text, then the
    // app in brackets.
    EXPECT_NE(browser.get("/account/").body.find("Track on Linux (track)"), std::string::npos);
    // Sign-out with a device token ends that token, so the account site and the Track API both
    // refuse it from now on.
    EXPECT_EQ(device.request("POST", "/api/sign-out/").status, 204);
    EXPECT_EQ(device.get("/api/whoami/").status, 401);
    EXPECT_EQ(device.get(api("boards/")).status, 401);
}

TEST_F(Site, AnAgentWorksUnderItsDisplayName) {
    Client agent(server);
    // The agent has no account of its own. It uses Bo's token, so his rights apply, and the header
    // only adds a name to show.
    agent.bearer(device_token(server, "bo", "bo-password"));
    const std::map<std::string, std::string> as_scout = {{"X-Elvo-Display-Name", " Scout "},
                                                         {"Content-Type", "application/json"}};
    const json body = {{"boardId", launch()},
                       {"categoryId", server.id("categories", "Launch/Doing")},
                       {"titleMarkdown", "Agent work"}};
    const Reply made = agent.request("POST", api("items/"), body.dump(), as_scout);
    ASSERT_EQ(made.status, 201) << made.body;
    // The whole object is compared, so an extra or missing key fails too. The name arrives
    // trimmed, and Bo's account stays beside it, so the work can always be traced to him.
    EXPECT_EQ(made.json_body()["creator"], json({{"account", "bo"},
                                                 {"override", "Scout"},
                                                 {"accountId", server.id("accounts", "bo")}}));
    // A control character in the name refuses the whole request; the item is not created under a
    // cleaned-up name.
    EXPECT_EQ(
        agent
            .request("POST", api("items/"), body.dump(),
                     {{"X-Elvo-Display-Name", "bad\x01name"}, {"Content-Type", "application/json"}})
            .status,
        400);

    Client ann(server);
    ann.sign_in("ann", "ann-password");
    const json people = ann.get(api("boards/" + launch() + "/people/")).json_body()["people"];
    // Starts as null, so the assertion after the loop catches a missing Bo before his entry is
    // used.
    json bo;
    for (const auto& p : people)
        if (p["account"] == "bo") bo = p;
    ASSERT_FALSE(bo.is_null());
    EXPECT_EQ(bo["member"], true);
    // Just one name is on record: the refused one must not have been remembered.
    ASSERT_EQ(bo["overrides"].size(), 1u);
    EXPECT_EQ(bo["overrides"][0]["name"], "Scout");
    EXPECT_FALSE(bo["overrides"][0]["lastActivityAt"].is_null());
    const json events =
        ann.get(api("boards/" + launch() + "/activity/?limit=100")).json_body()["events"];
    // The item made as Scout must be the first event, so the list starts with the latest and the
    // refused request left no event of its own.
    EXPECT_EQ(events[0]["action"], "created");
    EXPECT_EQ(events[0]["actor"]["override"], "Scout");
    EXPECT_EQ(events[0]["itemTitle"], "Agent work");
}
