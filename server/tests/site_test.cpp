// A server reached at a public origin through a proxy: which Host names it answers, Secure
// cookies, Origin checks against the public origin; and sign-up on the sign-in page when open.

#include "support.hpp"

#include <gtest/gtest.h>

using namespace track;
using namespace track::testing;

namespace {
constexpr const char* kPublic = "https://track.example.org";

// The server still listens on loopback; the public origin comes from its site options. These
// options also open sign-up, which is closed on a server made with the defaults.
struct PublicOrigin : ::testing::Test {
    TestServer server{team_seed(), Mode::current, test_store(),
                      SiteOptions{kPublic, {"127.0.0.1"}, true}};
    std::string launch() const { return server.id("boards", "Launch"); }
    Client outside() {
        Client c(server);
        c.host("track.example.org");
        return c;
    }
    // The page is fetched first because it sets the csrftoken cookie that the form must send back.
    // The fields are a copy, so the caller's table is not changed.
    Reply sign_up(Client& c, std::map<std::string, std::string> fields) {
        c.get("/signup/");
        fields["csrfmiddlewaretoken"] = c.cookie("csrftoken");
        return c.form("/signup/", fields);
    }
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
} // namespace

TEST_F(PublicOrigin, ThePublicNameIsAnsweredWithSecureCookiesAndItsOwnOrigin) {
    // Cookies of pages served under https are Secure; under a loopback name they stay as they were.
    Client ann = outside();
    EXPECT_TRUE(has(ann.get("/login/").header("set-cookie"), "; Secure"));
    const Reply signed_in = ann.form("/login/", {{"csrfmiddlewaretoken", ann.cookie("csrftoken")},
                                                 {"username", "ann"},
                                                 {"password", "ann-password"}});
    // The posts below need this session, so the test stops here if the sign-in failed.
    ASSERT_EQ(signed_in.status, 302);
    EXPECT_TRUE(has(signed_in.header("set-cookie"), "; Secure"));
    Client local(server);
    EXPECT_FALSE(has(local.get("/login/").header("set-cookie"), "Secure"));

    // Session, CSRF token and Host stay the same from call to call, so the Origin is what decides
    // the answer.
    const auto post = [&](const std::string& origin) {
        return ann.request("POST", api("categories/"),
                           json{{"boardId", launch()}, {"name", "From " + origin}}.dump(),
                           {{"Content-Type", "application/json"}, {"Origin", origin}});
    };
    EXPECT_EQ(post(kPublic).status, 201);
    // The origin must match in full: the right name under http is refused, and so is the loopback
    // address the server really listens on.
    for (const std::string& other :
         std::vector<std::string>{"http://track.example.org", "https://evil.example",
                                  "http://127.0.0.1:" + std::to_string(server.port())}) {
        const Reply r = post(other);
        EXPECT_EQ(r.status, 403) << other;
        EXPECT_EQ(r.json_body()["detail"], "CSRF Failed: Origin checking failed.") << other;
    }

    // The device sign-in's destinations name the public origin too.
    Client device = outside();
    device.bearer(device_token(server, "bo", "bo-password"));
    // The address comes from the public origin, not from the loopback socket the request arrived
    // on.
    EXPECT_EQ(device.get("/api/destinations/").json_body()["destinations"][0]["url"],
              std::string(kPublic) + "/track/");

    Client stranger(server);
    // This name is neither the public one nor in the list of allowed hosts, so the request is
    // refused before any question of signing in.
    stranger.host("evil.example");
    const Reply refused = stranger.get(api("session/"));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.json_body()["detail"], "Unknown host.");
}

TEST_F(PublicOrigin, PeopleMakeTheirOwnAccountsWhenSignUpIsOpen) {
    Client dee = outside();
    // The address to return to is carried from the sign-in page into the sign-up link, still
    // percent-encoded.
    EXPECT_TRUE(
        has(dee.get("/login/?next=%2Ftrack%2F").body, "href=\"/signup/?next=%2Ftrack%2F\""));
    // Each row has one mistake. "ANN" clashes with ann although the case differs, and "short" is
    // typed the same both times, so its length of five is all that is wrong.
    const std::vector<std::pair<std::map<std::string, std::string>, std::string>> refused = {
        {{{"username", "dee"}, {"password", "dee-password"}, {"password_again", "dee-passwort"}},
         "The two passwords do not match."},
        {{{"username", "ANN"}, {"password", "dee-password"}, {"password_again", "dee-password"}},
         "An account with that user name already exists."},
        {{{"username", "dee"}, {"password", "short"}, {"password_again", "short"}},
         "Use a password of at least 8 characters."}};
    for (const auto& [fields, sentence] : refused) {
        const Reply r = sign_up(dee, fields);
        // A refusal shows the page again with status 200; success redirects with 302.
        EXPECT_EQ(r.status, 200) << sentence;
        EXPECT_TRUE(has(r.body, sentence)) << r.body;
        EXPECT_TRUE(dee.cookie("sessionid").empty());
    }
    const Reply made = sign_up(dee, {{"username", "dee"},
                                     {"display_name", "Dee"},
                                     {"password", "dee-password"},
                                     {"password_again", "dee-password"},
                                     {"next", "/track/"}});
    ASSERT_EQ(made.status, 302) << made.body;
    EXPECT_EQ(made.header("location"), "/track/");
    const json boards = dee.get(api("boards/")).json_body();
    // The new account starts with its own Current board and sees none of the seed's.
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0]["title"], "Current");
    // A fresh client has no session from signing up, so this shows that the password itself was
    // stored.
    Client again(server);
    again.sign_in("dee", "dee-password");
}

TEST(SignUp, IsClosedUnlessTheServerOpensIt) {
    TestServer server{team_seed()};
    Client c(server);
    EXPECT_FALSE(has(c.get("/login/").body, "/signup/"));
    const Reply page = c.get("/signup/");
    EXPECT_EQ(page.status, 404);
    // Posting the form directly must fail as well, not just the link and the page.
    EXPECT_EQ(c.form("/signup/", {{"username", "dee"}, {"password", "dee-password"}}).status, 404);
}
