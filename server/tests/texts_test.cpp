// Texts the server keeps and shows: control characters are refused in titles and names (notes keep
// their tabs and line breaks), the sign-in's app and device are plain names, and the web build
// does not tell other sites its addresses.

#include "support.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

#include <gtest/gtest.h>

using namespace track;
using namespace track::testing;

namespace {
struct Texts : ::testing::Test {
    TestServer server{team_seed()};
    Client ann{server};
    void SetUp() override { ann.sign_in("ann", "ann-password"); }
};
} // namespace

TEST_F(Texts, ControlCharactersAreRefusedInTitlesAndNamesButNotesKeepTabsAndBreaks) {
    const std::string launch = server.id("boards", "Launch");
    const std::string category = server.id("categories", "Launch/Doing");
    const std::string id = server.id("items", "bos");
    const std::string item = api("items/" + id + "/");
    const auto read = [&] {
        for (const auto& i : ann.get(api("items/?boardId=" + launch)).json_body())
            if (i["itemId"] == id) return i;
        return json();
    };
    const json task = read();
    const auto patch = [&](const json& changes) {
        return json{{"expectedVersions", read()["fieldVersions"]}, {"changes", changes}};
    };
    struct Case {
        const char* what;
        std::string method, target;
        std::function<json()> body;
        std::string field; // empty: accepted
    };
    const std::vector<Case> cases = {
        {"bell in a board name", "POST", api("boards/"),
         [] {
             return json{{"title", "A\aB"}};
         },
         "title"},
        {"line break in a board rename", "PATCH", api("boards/" + launch + "/"),
         [] {
             return json{{"title", "Launch\nplans"}};
         },
         "title"},
        {"escape in a board description", "POST", api("boards/"),
         [] {
             return json{{"title", "Fine"}, {"description", "\x1b[31mred"}};
         },
         "description"},
        {"tabs and breaks in a board description", "POST", api("boards/"),
         [] {
             return json{{"title", "Fine too"}, {"description", "one\ttwo\r\nthree"}};
         },
         ""},
        {"NUL in a category name", "POST", api("categories/"),
         [&] {
             return json{{"boardId", launch}, {"name", std::string("a\0b", 3)}};
         },
         "name"},
        {"C1 control in a category rename", "PATCH", api("categories/" + category + "/"),
         [] {
             return json{{"name", "Next\xC2\x85line"}};
         },
         "name"},
        {"carriage return in a task title", "POST", api("items/"),
         [&] {
             return json{{"boardId", launch}, {"categoryId", category}, {"titleMarkdown", "a\rb"}};
         },
         "titleMarkdown"},
        {"tab in a title edit", "PATCH", item,
         [&] {
             return patch({{"titleMarkdown", "a\tb"}});
         },
         "titleMarkdown"},
        {"DEL in notes", "PATCH", item,
         [&] {
             return patch({{"descriptionMarkdown", "a\x7f"}});
         },
         "descriptionMarkdown"},
        {"escape in a status reason", "PATCH", item,
         [&] {
             return patch({{"status", "blocked"}, {"statusReason", "\x1b]0;x\a"}});
         },
         "statusReason"},
        {"notes with tabs and line breaks", "PATCH", item,
         [&] {
             return patch({{"descriptionMarkdown", "- one\n\t- two\r\n"}});
         },
         ""},
        {"a name of letters beyond ASCII", "POST", api("categories/"),
         [&] {
             return json{{"boardId", launch}, {"name", "Caf\xC3\xA9 \xE2\x80\x94 later"}};
         },
         ""},
    };
    for (const auto& c : cases) {
        const Reply r = ann.send(c.method, c.target, c.body());
        if (c.field.empty()) {
            EXPECT_LT(r.status, 300) << c.what << ": " << r.body;
            continue;
        }
        EXPECT_EQ(r.status, 400) << c.what;
        const json body = r.json_body();
        ASSERT_TRUE(body.contains(c.field) && body[c.field].is_array()) << c.what << ": " << r.body;
        EXPECT_NE(body[c.field][0].get<std::string>().find("control characters"), std::string::npos)
            << c.what;
    }
    EXPECT_EQ(read()["descriptionMarkdown"], "- one\n\t- two\r\n");
    EXPECT_EQ(read()["titleMarkdown"], task["titleMarkdown"]);
}

TEST_F(Texts, TheSignInsAppAndDeviceArePlainNames) {
    const std::string verifier = random_token(32);
    // Allows a device and trades the code for its token, as the desktop does.
    const auto sign_in_device = [&](const std::string& device, const std::string& app) {
        const Reply allowed =
            ann.form("/account/authorize/", {{"csrfmiddlewaretoken", ann.cookie("csrftoken")},
                                             {"redirect", "http://127.0.0.1:5000/callback"},
                                             {"device", device},
                                             {"app", app},
                                             {"challenge", base64url(sha256(verifier))},
                                             {"state", "st"},
                                             {"decision", "allow"}});
        const std::string location = allowed.header("location");
        const auto code = parse_form(location.substr(location.find('?') + 1))["code"];
        Client desktop(server);
        return desktop.send("POST", "/api/token/", {{"code", code}, {"verifier", verifier}}).status;
    };
    EXPECT_EQ(sign_in_device("Track on Linux", "x\x1b[2J"), 200);
    EXPECT_EQ(sign_in_device("Laptop", std::string(101, 'a')), 200);
    EXPECT_EQ(sign_in_device("Desk\ntop", "track"), 200);
    // The consent page shows and carries the same plain names.
    const Reply consent = ann.get(
        "/account/authorize/?redirect=" + url_encode("http://127.0.0.1:5000/callback") +
        "&device=Track&app=%1B%5B2J&challenge=" + base64url(sha256(verifier)) + "&state=st");
    EXPECT_EQ(consent.status, 200);
    EXPECT_NE(consent.body.find("name=\"app\" value=\"page\""), std::string::npos);

    const std::string devices = ann.get("/account/").body;
    for (const char* shown :
         {"<li>Track on Linux <small>", "<li>Laptop <small>", "<li>A device (track) <small>"})
        EXPECT_NE(devices.find(shown), std::string::npos) << shown;
    EXPECT_EQ(devices.find("\x1b"), std::string::npos);
    EXPECT_EQ(devices.find("aaaa"), std::string::npos);
}

TEST_F(Texts, TheWebBuildDoesNotTellOtherSitesItsAddresses) {
    const Reply page = ann.get("/track/b/3/work");
    const std::vector<std::pair<std::string, Reply>> answers = {
        {"front document", ann.get("/track/")},
        {"a route of the page", page},
        {"a file", ann.get("/track/main.js")},
        {"unchanged",
         ann.request("GET", "/track/b/3/work", "", {{"If-None-Match", page.header("etag")}})},
        {"missing file", ann.get("/track/missing.js")},
        {"dot segment", ann.get("/track/%2e%2e/x")},
        {"wrong method", ann.request("POST", "/track/", "")},
    };
    for (const auto& [what, r] : answers)
        EXPECT_EQ(r.header("referrer-policy"), "same-origin") << what << " (" << r.status << ")";
    EXPECT_EQ(answers[3].second.status, 304);
    EXPECT_EQ(answers[4].second.status, 404);
}
