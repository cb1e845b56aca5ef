#include "api_rules.hpp"
#include "elvo/settings.hpp"
#include "loopback_server.hpp"
#include "temp_config.hpp"
#include "track_request.hpp"

#include <gtest/gtest.h>
#include <memory>

using namespace elvo::host;
using elvo::host::fakes::http_answer;
using elvo::host::fakes::LoopbackServer;
using elvo::host::fakes::SeenRequest;

namespace {

// Answers by path, the way the Track API and a framework's error pages do.
std::string track_api(const SeenRequest& r) {
    const std::string line = r.line();
    const auto is = [&](const std::string& m, const std::string& p) {
        return line == m + " " + p + " HTTP/1.1";
    };
    if (is("GET", "/api/track/boards/"))
        return http_answer(200, "OK", "Content-Type: application/json\r\nETag: W/\"b1\"\r\n",
                           R"({"results":[{"id":"b1","title":"Launch"}],"z":1,"a":2})");
    if (is("GET", "/api/track/boards/b1/items/"))
        return http_answer(304, "Not Modified", "ETag: \"i7\"\r\n", "");
    if (is("DELETE", "/api/track/items/9/")) return http_answer(204, "No Content", "", "");
    if (is("POST", "/api/track/items/"))
        return http_answer(201, "Created", "ETag: \"caf\xc3\xa9\"\r\n", r.body);
    if (is("GET", "/api/track/latin1/")) return http_answer(500, "Oops", "", "caf\xe9 failed");
    if (is("GET", "/api/track/cut/"))
        return "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"half\":";
    return http_answer(404, "Not Found", "Content-Type: text/html\r\n",
                       "<!doctype html><html><body>Not Found</body></html>");
}

class TrackRequest : public ::testing::Test {
protected:
    elvo::testing::TempConfig config;
    std::unique_ptr<LoopbackServer> server = std::make_unique<LoopbackServer>(track_api);

    void SetUp() override {
        ASSERT_TRUE(elvo::settings::write_key("accountToken", "tok-123").ok());
        ASSERT_TRUE(elvo::settings::write_key("trackApiBase", server->base() + "/api/").ok());
    }
    Answer call(Value args) { return track_request(args); }
};

} // namespace

TEST_F(TrackRequest, GetSendsTheBearerAndAnswersStatusBodyAndTag) {
    const Answer a = call({{"method", "GET"}, {"path", "track/boards/"}});
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a.value()["status"], 200);
    EXPECT_EQ(a.value()["etag"], "W/\"b1\"");
    // The server's member order is kept.
    EXPECT_EQ(a.value()["body"].dump(),
              R"({"results":[{"id":"b1","title":"Launch"}],"z":1,"a":2})");
    const auto seen = server->seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].line(), "GET /api/track/boards/ HTTP/1.1");
    EXPECT_TRUE(seen[0].has_header("Authorization: Bearer tok-123"));
    EXPECT_EQ(seen[0].head.find("If-None-Match"), std::string::npos);
}

TEST_F(TrackRequest, ConditionalReadAnswered304HasANullBody) {
    const Answer a =
        call({{"method", "GET"}, {"path", "track/boards/b1/items/"}, {"ifNoneMatch", "\"i7\""}});
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a.value(), (Value{{"status", 304}, {"body", nullptr}, {"etag", "\"i7\""}}));
    EXPECT_TRUE(server->seen().at(0).has_header("If-None-Match: \"i7\""));
}

TEST_F(TrackRequest, BodiesAsThePageReceivesThem) {
    // An HTML 404 is wrapped as detail.
    const Answer missing = call({{"method", "GET"}, {"path", "track/nothing/"}});
    EXPECT_EQ(missing.value()["status"], 404);
    EXPECT_EQ(missing.value()["body"],
              (Value{{"detail", "<!doctype html><html><body>Not Found</body></html>"}}));
    // An empty 204 is null.
    EXPECT_EQ(call({{"method", "DELETE"}, {"path", "track/items/9/"}}).value()["body"], nullptr);
    // Bytes that are not UTF-8 are replaced; a 5xx is an answer, not a failure.
    const Answer oops = call({{"method", "GET"}, {"path", "track/latin1/"}});
    EXPECT_EQ(oops.value()["status"], 500);
    EXPECT_EQ(oops.value()["body"]["detail"], "caf\xef\xbf\xbd failed");
}

TEST_F(TrackRequest, WriteSendsCompactJsonAndDropsAnInvisibleTag) {
    const Value body{{"title", "Ship it"}, {"parentId", nullptr}};
    const Answer a = call({{"method", "POST"}, {"path", "track/items/"}, {"body", body}});
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a.value()["status"], 201);
    EXPECT_EQ(a.value()["body"], body); // echoed
    EXPECT_EQ(a.value()["etag"], nullptr);
    const auto seen = server->seen();
    EXPECT_EQ(seen.at(0).body, R"({"title":"Ship it","parentId":null})");
    EXPECT_TRUE(seen.at(0).has_header("Content-Type: application/json"));
}

TEST_F(TrackRequest, RedirectsAreAnsweredNotFollowed) {
    LoopbackServer elsewhere{[](const SeenRequest&) { return http_answer(200, "OK", "", "{}"); }};
    server = std::make_unique<LoopbackServer>([&](const SeenRequest&) {
        return http_answer(302, "Found", "Location: " + elsewhere.base() + "/api/track/stolen/\r\n",
                           "");
    });
    ASSERT_TRUE(elvo::settings::write_key("trackApiBase", server->base() + "/api").ok());
    const Answer a = call({{"method", "GET"}, {"path", "track/boards/"}});
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a.value()["status"], 302);
    EXPECT_TRUE(elsewhere.seen().empty()); // the token never left the API base's origin
}

TEST_F(TrackRequest, RefusedCallsSendNothing) {
    const struct {
        Value args;
        std::string_view text;
    } cases[] = {
        {{{"method", "GET"}, {"path", "boards/"}}, PATH_REFUSED},
        {{{"method", "GET"}, {"path", "track/%252e%252e/"}}, PATH_REFUSED},
        {{{"method", "get"}, {"path", "track/boards/"}}, METHOD_NOT_SENT},
        {{{"method", "GE T"}, {"path", "track/boards/"}}, METHOD_INVALID},
        {{{"method", "GET"}, {"path", "track/boards/"}, {"ifNoneMatch", "abc"}}, ETAG_REFUSED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(c.args).error(), c.text) << c.args.dump();
    // An empty tag sends no header rather than failing.
    ASSERT_TRUE(call({{"method", "GET"}, {"path", "track/boards/"}, {"ifNoneMatch", ""}}).ok());
    ASSERT_EQ(server->seen().size(), 1u);
    EXPECT_EQ(server->seen()[0].head.find("If-None-Match"), std::string::npos);
}

TEST_F(TrackRequest, PathRuleComesBeforeTheTokenAndTheBase) {
    ASSERT_TRUE(elvo::settings::forget_account().ok());
    EXPECT_EQ(call({{"method", "GET"}, {"path", "../x"}}).error(), PATH_REFUSED);
    EXPECT_EQ(call({{"method", "GET"}, {"path", "track/boards/"}}).error(), SIGN_IN_FIRST);
    ASSERT_TRUE(elvo::settings::write_key("accountToken", "").ok());
    EXPECT_EQ(call({{"method", "GET"}, {"path", "track/boards/"}}).error(), SIGN_IN_FIRST);
    ASSERT_TRUE(elvo::settings::write_key("accountToken", "tok").ok());
    ASSERT_TRUE(elvo::settings::write_key("trackApiBase", "http://example.org/api").ok());
    EXPECT_EQ(call({{"method", "GET"}, {"path", "track/boards/"}}).error(), API_BASE_REFUSED);
    EXPECT_TRUE(server->seen().empty());
}

TEST_F(TrackRequest, NetworkFailuresAndCutBodies) {
    // A body cut short after the head: the client's text alone.
    const Answer cut = call({{"method", "GET"}, {"path", "track/cut/"}});
    ASSERT_FALSE(cut.ok());
    EXPECT_NE(cut.error().rfind(COULD_NOT_REACH, 0), 0u) << cut.error();
    EXPECT_NE(cut.error().find("/api/track/cut/"), std::string::npos) << cut.error();

    // Nothing listening: the reach text, naming the URL.
    const std::string stopped = server->base();
    server.reset();
    ASSERT_TRUE(elvo::settings::write_key("trackApiBase", stopped).ok());
    const Answer down = call({{"method", "GET"}, {"path", "track/boards/"}});
    ASSERT_FALSE(down.ok());
    EXPECT_EQ(down.error().rfind(COULD_NOT_REACH, 0), 0u) << down.error();
    EXPECT_NE(down.error().find("/track/boards/"), std::string::npos) << down.error();
}
