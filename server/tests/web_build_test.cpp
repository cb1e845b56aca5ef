// The web build as browsers get it: the front document names the bundled script and sheet, which
// are kept for good under their content-named addresses; everything else is revalidated.

#include "support.hpp"

#include <gtest/gtest.h>
#include <regex>

using namespace track;
using namespace track::testing;

namespace {

constexpr const char* kKeptForGood = "public, max-age=31536000, immutable";

// GoogleTest builds a new fixture for each test, so no test sees another's server. The server is
// declared first because the browser is constructed from it and must be destroyed before it.
struct WebBuild : ::testing::Test {
    TestServer server;
    Client browser{server};
};

// The one address in the front document that matches `pattern`, or an empty text.
std::string only_match(const std::string& html, const std::regex& pattern) {
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), pattern);
         it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    // Two matches give the same empty text as none, so a tag that appears twice also fails the
    // caller's check.
    return found.size() == 1 ? found.front() : "";
}

} // namespace

TEST_F(WebBuild, TheFrontDocumentNamesTheBundlesWhichAreKeptForGood) {
    const Reply front = browser.get("/track/");
    ASSERT_EQ(front.status, 200);
    // The front document carries the current bundle names, so a browser has to revalidate it to
    // learn of a new build.
    EXPECT_EQ(front.header("cache-control"), "no-cache");
    EXPECT_NE(front.body.find("<base href=\"/track/\">"), std::string::npos);
    EXPECT_EQ(front.body.find("src=\"main.js\""), std::string::npos) << "the modules are bundled";
    // The backslash before the last quote keeps the raw string from ending at that parenthesis and
    // quote; the regex still matches a plain quote.
    const std::string script = only_match(
        front.body, std::regex(R"(<script type="module" src="(main\.[0-9a-f]{12}\.js)\")"));
    const std::string sheet =
        only_match(front.body, std::regex(R"(<link rel="stylesheet" href="([^"]+)\")"));
    // An empty name would make the loop below request "/track/", the front document itself.
    ASSERT_FALSE(script.empty()) << front.body;
    ASSERT_TRUE(std::regex_match(sheet, std::regex(R"(page\.[0-9a-f]{12}\.css)"))) << front.body;

    for (const auto& [name, mime] : {std::pair{script, "text/javascript; charset=utf-8"},
                                     std::pair{sheet, "text/css; charset=utf-8"}}) {
        const Reply file = browser.get("/track/" + name);
        ASSERT_EQ(file.status, 200) << name;
        EXPECT_EQ(file.header("cache-control"), kKeptForGood) << name;
        EXPECT_EQ(file.header("content-type"), mime) << name;
        EXPECT_GT(file.body.size(), 1000u) << name;
        // Sending the file's own ETag back must give 304.
        const Reply again =
            browser.request("GET", "/track/" + name, {}, {{"If-None-Match", file.header("etag")}});
        EXPECT_EQ(again.status, 304) << name;
    }
}

TEST_F(WebBuild, EveryOtherFileAndRouteIsRevalidated) {
    const std::string front = browser.get("/track/").body;
    for (const std::string path :
         {"/track/index.html", "/track/main.js", "/track/views/app.js", "/track/shell/about.js",
          "/track/sw.js", "/track/tokens.css", "/track/b/3/work", "/track/settings"}) {
        const Reply file = browser.get(path);
        EXPECT_EQ(file.status, 200) << path;
        EXPECT_EQ(file.header("cache-control"), "no-cache") << path;
        // A path without a dot is a page route, such as "/track/settings", and must answer with
        // the front document's exact text.
        if (path.find('.') == std::string::npos) {
            EXPECT_EQ(file.body, front) << path;
        }
    }
    // A well-formed bundle name that matches no file must fail, not fall back to the front
    // document.
    EXPECT_EQ(browser.get("/track/main.0123456789ab.js").status, 404);
}

TEST(ContentNamed, OnlyANameCarryingItsOwnDigest) {
    // The name must carry exactly the first 12 of these 32 digits: "0123456789abc" is refused
    // although it is also a prefix of the tag.
    const std::string tag = "\"0123456789abcdef0123456789abcdef\"";
    for (const auto& [path, want] : std::vector<std::pair<std::string, bool>>{
             {"main.0123456789ab.js", true},
             {"styles/page.0123456789ab.css", true},
             {"main.0123456789ac.js", false}, // another content's digits
             {"main.0123456789a.js", false},  // too few digits
             {"main.0123456789abc.js", false},
             {"0123456789ab.js", false}, // the digits are the stem, not a mark
             {"main.js", false},
             {"main0123456789ab", false},
         })
        EXPECT_EQ(content_named(path, tag), want) << path;
}
