#include "elvo/account.hpp"
#include "elvo/settings.hpp"
#include "fake_site.hpp"
#include "temp_config.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>

namespace elvo::account {
namespace {

using nlohmann::json;
using testing::FakeSite;
using testing::TempConfig;

const json kAccountKeys = {{"accountToken", "tok"},
                           {"accountState", {{"username", "ann"}, {"name", "Ann"}, {"at", 1}}},
                           {"accountCache", {{"username", "ann"}}},
                           {"accountName", "Ann"}};

// A settings file holding the four account keys, `site` and one unrelated preference.
void sign_in_to(const TempConfig& config, const std::string& site) {
    json file = kAccountKeys;
    file["accountSite"] = site;
    file["ui.theme"] = "dark";
    config.write_settings(file.dump());
}

json without_account(const std::string& site) {
    return {{"accountSite", site}, {"ui.theme", "dark"}};
}

// Counts the renames onto settings.json, i.e. the file's rewrites, while `action` runs.
template <class Action> int rewrites_during(const TempConfig& config, Action action) {
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ::inotify_add_watch(watch.get(), config.folder().c_str(), IN_MOVED_TO);
    action();
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    while ((got = ::read(watch.get(), buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + got;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            if (event->len > 0 && std::string(event->name) == "settings.json") ++count;
            at += sizeof(inotify_event) + event->len;
        }
    }
    return count;
}

TEST(AccountSite, AcceptsHttpsAndLoopbackHttpOnly) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://account.example", true},
        {"https://", true},
        {"http://localhost:1234", true},
        {"http://localhost", true},
        {"http://127.0.0.1:8080", true},
        {"http://[::1]:80", true},
        {"http://localhost:1234/path", false},
        {"http://localhost:", false},
        {"http://localhost:12a", false},
        {"http://localhost.example.com", false},
        {"http://localhostx:1", false},
        {"http://127.0.0.2:80", false},
        {"http://example.com", false},
        {"http://user@localhost:1", false},
        {"HTTPS://account.example", false},
        {"ftp://localhost", false},
        {"", false},
        // Each begins like a loopback site and names another host.
        {"http://127.0.0.1:@evil.example", false},
        {"http://localhost:1@evil.example", false},
        {"http://localhost:1\\@evil.example", false},
        {"http://[::1]:80@evil.example", false},
        {"http://localhost:0", false},
    };
    for (const auto& [site, accepted] : cases)
        EXPECT_EQ(site_is_accepted(site), accepted) << site;
}

TEST(AccountSite, ConfiguredSiteIsTrimmedOrTheSuiteSite) {
    const std::vector<std::pair<json, std::string>> cases = {
        {nullptr, std::string(kSuiteSite)},
        {"", std::string(kSuiteSite)},
        {" /// ", std::string(kSuiteSite)},
        {5, std::string(kSuiteSite)},
        {"  http://localhost:1234//  ", "http://localhost:1234"},
        {"https://a.example/base/", "https://a.example/base"},
    };
    for (const auto& [value, want] : cases) {
        TempConfig config;
        if (!value.is_null()) config.write_settings(json{{"accountSite", value}}.dump());
        EXPECT_EQ(configured_site(), want) << value;
    }
}

TEST(AccountSite, RefusedSiteSendsNothing) {
    FakeSite site({200, R"({"token":"new"})"});
    TempConfig config;
    sign_in_to(config, site.url() + "/prefix");
    const std::string refused(kNotSecure);
    EXPECT_EQ(account_exchange("c", "v").error(), refused);
    EXPECT_EQ(account_whoami().error(), refused);
    EXPECT_EQ(account_destinations().error(), refused);
    EXPECT_TRUE(account_sign_out()); // still forgets locally
    EXPECT_TRUE(site.requests().empty());
    EXPECT_EQ(settings::read_all(), without_account(site.url() + "/prefix"));
}

TEST(AccountCalls, WithoutATokenAnswerStatusZeroAndAskNothing) {
    FakeSite site({200, "{}"});
    TempConfig config;
    config.write_settings(json{{"accountSite", site.url()}, {"accountToken", ""}}.dump());
    for (auto call : {account_whoami, account_destinations}) {
        auto answer = call();
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(to_json(*answer), json({{"status", 0}, {"body", nullptr}}));
    }
    EXPECT_FALSE(account_signed_in());
    EXPECT_TRUE(site.requests().empty());
}

TEST(AccountCalls, SendTheBearerTokenAndAnswerStatusAndBody) {
    struct Case {
        Result<AccountAnswer> (*call)();
        std::string route;
        int status;
        std::string body;
        json want_body;
    };
    const std::vector<Case> cases = {
        {account_whoami,
         "/api/whoami/",
         200,
         R"({"username":"ann","name":"Ann"})",
         {{"username", "ann"}, {"name", "Ann"}}},
        {account_whoami, "/api/whoami/", 500, "<html>oops</html>", nullptr},
        {account_destinations,
         "/api/destinations/",
         200,
         R"({"destinations":[1]})",
         {{"destinations", {1}}}},
        {account_destinations, "/api/destinations/", 404, "", nullptr},
        {account_destinations, "/api/destinations/", 401, "{}", json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route + " " + std::to_string(c.status));
        FakeSite site({c.status, c.body});
        TempConfig config;
        sign_in_to(config, site.url());
        auto answer = c.call();
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body, c.want_body);
        auto requests = site.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].target, c.route);
        EXPECT_EQ(requests[0].headers["authorization"], "Bearer tok");
        EXPECT_EQ(requests[0].headers["user-agent"], "ElvoOffice/0.1.0");
        EXPECT_TRUE(account_signed_in()) << "only whoami's 401 forgets the account";
    }
}

TEST(AccountCalls, WhoamiUnauthorisedForgetsTheAccountInOneWrite) {
    FakeSite site({401, R"({"detail":"Unknown device."})"});
    TempConfig config;
    sign_in_to(config, site.url());
    Result<AccountAnswer> answer = AccountAnswer{};
    EXPECT_EQ(rewrites_during(config, [&] { answer = account_whoami(); }), 1);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 401);
    EXPECT_EQ(answer->body, json({{"detail", "Unknown device."}}));
    EXPECT_EQ(settings::read_all(), without_account(site.url()));
    EXPECT_FALSE(account_signed_in());
}

TEST(AccountCalls, UnreachableSiteIsANetworkFailure) {
    std::string url;
    {
        FakeSite gone({200, "{}"});
        url = gone.url();
    } // nothing listens there any more
    TempConfig config;
    sign_in_to(config, url);
    EXPECT_EQ(account_whoami().error(), kCouldNotReach);
    EXPECT_EQ(account_exchange("c", "v").error(), kCouldNotReach);
    EXPECT_TRUE(account_signed_in());
}

TEST(AccountCalls, ReachALoopbackSitePastTheEnvironmentsProxy) {
    // A proxy nothing answers on: a site on this machine is reached directly all the same.
    struct ProxyEnv {
        ProxyEnv() {
            ::setenv("http_proxy", "http://127.0.0.1:9", 1);
            ::setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
        }
        ~ProxyEnv() {
            ::unsetenv("http_proxy");
            ::unsetenv("ALL_PROXY");
        }
    } proxy;
    FakeSite site({200, R"({"username":"ann","name":"Ann"})"});
    TempConfig config;
    sign_in_to(config, site.url());
    auto answer = account_whoami();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(site.requests().size(), 1u);
}

TEST(AccountExchange, StoresTheTokenOrFailsWithTheSitesText) {
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> error; // nothing: the token "new" is stored
    };
    const std::vector<Case> cases = {
        {200, R"({"token":"new","expires":null})", {}},
        {201, R"({"token":"new"})", {}},
        {400, R"({"error":"That code has expired."})", "That code has expired."},
        {400, "not json", std::string(kWouldNotIssue)},
        {500, R"({"error":5})", std::string(kWouldNotIssue)},
        {200, "{}", std::string(kNoTokenSent)},
        {200, R"({"token":""})", std::string(kNoTokenSent)},
        {200, R"({"token":7})", std::string(kNoTokenSent)},
        {200, "token=new", std::string(kNoTokenSent)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        FakeSite site({c.status, c.body});
        TempConfig config;
        sign_in_to(config, site.url());
        const std::string before = config.read_settings();
        auto outcome = account_exchange("a b", "ver\"ifier");
        auto requests = site.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].target, "/api/token/");
        EXPECT_EQ(requests[0].headers["content-type"], "application/json");
        EXPECT_EQ(requests[0].headers.count("authorization"), 0u);
        EXPECT_EQ(json::parse(requests[0].body),
                  json({{"code", "a b"}, {"verifier", "ver\"ifier"}}));
        if (c.error) {
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error(), *c.error);
            EXPECT_EQ(config.read_settings(), before);
        } else {
            ASSERT_TRUE(outcome) << outcome.error();
            json want = kAccountKeys;
            want["accountToken"] = "new"; // the remembered account stays until the next whoami
            want["accountSite"] = site.url();
            want["ui.theme"] = "dark";
            EXPECT_EQ(settings::read_all(), want);
        }
    }
}

TEST(AccountSignOut, TellsTheSiteAndForgetsTheAccount) {
    FakeSite site({204, ""});
    TempConfig config;
    sign_in_to(config, site.url());
    ASSERT_TRUE(account_sign_out());
    auto requests = site.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/sign-out/");
    EXPECT_EQ(requests[0].headers["authorization"], "Bearer tok");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(settings::read_all(), without_account(site.url()));

    // Signed out already: nothing to tell the site, nothing fails.
    ASSERT_TRUE(account_sign_out());
    EXPECT_EQ(site.requests().size(), 1u);
}

TEST(AccountSignOut, SiteThatNeverAnswersStillForgetsWithinTheLimit) {
    FakeSite site({200, "", /*silent=*/true});
    TempConfig config;
    sign_in_to(config, site.url());
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(account_sign_out());
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(site.requests().size(), 1u);
    // The 4-second request limit, not the 30-second one, bounded the wait.
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(settings::read_all(), without_account(site.url()));
}

TEST(AccountSignedIn, NeedsANonEmptyTextToken) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},
        {"not json", false},
        {R"({"accountToken":""})", false},
        {R"({"accountToken":5})", false},
        {R"({"accountToken":"t"})", true},
    };
    for (const auto& [file, want] : cases) {
        TempConfig config;
        if (!file.empty()) config.write_settings(file);
        EXPECT_EQ(account_signed_in(), want) << file;
    }
}

} // namespace
} // namespace elvo::account
