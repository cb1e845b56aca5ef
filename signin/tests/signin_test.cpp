#include "elvo/signin.hpp"

#include <arpa/inet.h>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>

namespace elvo::signin {
namespace {

using namespace std::chrono_literals;

const std::string kStyle =
    "body{font-family:system-ui,sans-serif;display:flex;align-items:center;justify-content:center;"
    "height:100vh;margin:0;background:#f6f7f9;color:#16181d}div{text-align:center}"
    "h1{font-size:20px;margin:0 0 8px}p{color:#6b7488;margin:0}";

const std::string kSignedInPage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 451\r\n"
    "Connection: close\r\n\r\n"
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>You are signed in</title><style>" +
    kStyle +
    "</style></head><body><div><h1>You are signed in</h1><p>You can close this tab and go back "
    "to where you started.</p></div></body></html>";

const std::string kStoppedPage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 434\r\n"
    "Connection: close\r\n\r\n"
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign-in stopped</title><style>" +
    kStyle +
    "</style></head><body><div><h1>Sign-in stopped</h1><p>Nothing was shared. You can close this "
    "tab.</p></div></body></html>";

using Field = std::optional<std::string>;

// Connects to the listener as a browser would; answers what came back before the close.
std::string browse(int port, const std::string& request) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return "refused";
    ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    ssize_t got;
    while ((got = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<std::size_t>(got));
    return answer;
}

bool accepts_connections(int port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

std::string request_for(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n";
}

TEST(RequestLine, ParsesTheQueryOfTheTarget) {
    struct Case {
        std::string line;
        Field code, state, error;
    };
    const std::vector<Case> cases = {
        {"GET /favicon.ico HTTP/1.1\r\n", {}, {}, {}},
        {"GET /callback?state=x HTTP/1.1\r\n", {}, "x", {}},
        {"GET /callback?code=a%20b&state=x HTTP/1.1\r\n", "a b", "x", {}},
        {"GET /anywhere/else?code=a+b%2Bc%26d HTTP/1.1", "a b+c&d", {}, {}},
        {"GET /callback?error=access_denied&state=s HTTP/1.1", {}, "s", "access_denied"},
        {"GET /?code=1&code=2&state=s&state=t HTTP/1.1", "2", "t", {}},
        {"GET /?code=%FFa%C3%A9%E2%82&state=%ED%A0%80 HTTP/1.1",
         "\uFFFDa\u00E9\uFFFD",
         "\uFFFD\uFFFD\uFFFD",
         {}},
        {"GET /?code=100%&state=%zz%4 HTTP/1.1", "100%", "%zz%4", {}},
        {"GET /?%63ode=x&code&state=a=b HTTP/1.1", {}, "a=b", {}},
        {"GET /?code=&other=1 HTTP/1.1", "", {}, {}},
        {"GET\t/?code=c\tHTTP/1.1", "c", {}, {}},
        {"GET", {}, {}, {}},
        {"", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Callback got = parse_request_line(c.line);
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.state, c.state);
        EXPECT_EQ(got.error, c.error);
    }
}

TEST(RequestLine, CallbackBecomesJsonWithNulls) {
    EXPECT_EQ(to_json(parse_request_line("GET /?code=c HTTP/1.1")),
              nlohmann::json({{"code", "c"}, {"state", nullptr}, {"error", nullptr}}));
}

TEST(LoopbackPages, AreExactlyTheSpecifiedBytes) {
    EXPECT_EQ(loopback_answer(LoopbackPage::SignedIn), kSignedInPage);
    EXPECT_EQ(loopback_answer(LoopbackPage::Stopped), kStoppedPage);
}

TEST(AwaitSignIn, IgnoresRequestsWithoutCodeOrErrorThenAnswersTheCallback) {
    PendingSignIn pending;
    auto port = begin_sign_in(pending);
    ASSERT_TRUE(port) << port.error();
    EXPECT_GT(*port, 0);
    auto waiting = std::async(std::launch::async, [&] { return await_sign_in(pending); });

    EXPECT_EQ(browse(*port, request_for("/favicon.ico")), kStoppedPage);
    EXPECT_EQ(browse(*port, request_for("/callback?state=x")), kStoppedPage);
    EXPECT_EQ(browse(*port, request_for("/callback?code=a%20b&state=x")), kSignedInPage);

    auto callback = waiting.get();
    ASSERT_TRUE(callback) << callback.error();
    EXPECT_EQ(callback->code, "a b");
    EXPECT_EQ(callback->state, "x");
    EXPECT_EQ(callback->error, std::nullopt);
    EXPECT_FALSE(accepts_connections(*port)) << "a listener serves one attempt only";
}

TEST(AwaitSignIn, SiteErrorGetsTheStoppedPage) {
    PendingSignIn pending;
    auto port = begin_sign_in(pending);
    ASSERT_TRUE(port);
    auto waiting = std::async(std::launch::async, [&] { return await_sign_in(pending); });
    EXPECT_EQ(browse(*port, request_for("/callback?error=You+declined.&state=s")), kStoppedPage);
    auto callback = waiting.get();
    ASSERT_TRUE(callback);
    EXPECT_EQ(callback->error, "You declined.");
    EXPECT_EQ(callback->code, std::nullopt);
}

// A connection that sends `bytes` and then stays open, or resets when `reset`.
UniqueFd bad_connection(int port, const std::string& bytes, bool reset = false) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (!bytes.empty()) ::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (reset) {
        const linger abort{1, 0};
        ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        fd = UniqueFd();
    }
    return fd;
}

// Whether the peer closed `fd` without sending anything.
bool closed_unanswered(int fd) {
    char byte = 0;
    return ::recv(fd, &byte, 1, 0) <= 0;
}

TEST(AwaitSignIn, ABadConnectionIsDroppedAndTheWaitGoesOn) {
    const struct {
        const char* what;
        std::string bytes;
        bool reset;
    } cases[] = {
        {"idle", "", false},
        {"half a request line", "GET /callback?code=", false},
        {"too long", "GET /?code=" + std::string(9000, 'x'), false},
        {"reset", "GET /callback?co", true},
    };
    for (const auto& c : cases) {
        PendingSignIn pending;
        auto port = begin_sign_in(pending);
        ASSERT_TRUE(port);
        auto waiting = std::async(std::launch::async,
                                  [&] { return await_sign_in(pending, {.request = 300ms}); });
        UniqueFd bad = bad_connection(*port, c.bytes, c.reset);
        if (bad) {
            EXPECT_TRUE(closed_unanswered(bad.get())) << c.what;
        }
        EXPECT_EQ(waiting.wait_for(500ms), std::future_status::timeout) << c.what << " ended it";
        EXPECT_EQ(browse(*port, request_for("/callback?code=c&state=s")), kSignedInPage) << c.what;
        auto callback = waiting.get();
        ASSERT_TRUE(callback) << c.what << ": " << callback.error();
        EXPECT_EQ(callback->code, "c") << c.what;
    }
}

TEST(AwaitSignIn, AnIdleConnectionDoesNotHoldUpTheCallback) {
    PendingSignIn pending;
    auto port = begin_sign_in(pending);
    ASSERT_TRUE(port);
    // The idle connection would keep its place for a minute; the callback is read meanwhile.
    auto waiting =
        std::async(std::launch::async, [&] { return await_sign_in(pending, {.request = 60s}); });
    std::vector<UniqueFd> idle;
    for (int i = 0; i < 20; ++i)
        idle.push_back(bad_connection(*port, i % 2 ? "" : "GET /"));
    EXPECT_EQ(browse(*port, request_for("/callback?code=c&state=s")), kSignedInPage);
    ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(waiting.get()->code, "c");
}

TEST(AwaitSignIn, NeedsAStartedSignInAndServesOneWaitOnly) {
    PendingSignIn pending;
    EXPECT_EQ(await_sign_in(pending).error(), kNotStarted);

    auto port = begin_sign_in(pending);
    ASSERT_TRUE(port);
    auto wait = [&] { return await_sign_in(pending, {.deadline = 400ms}); };
    auto first = std::async(std::launch::async, wait);
    auto second = std::async(std::launch::async, wait);
    std::set<std::string> outcomes = {first.get().error(), second.get().error()};
    EXPECT_EQ(outcomes, (std::set<std::string>{std::string(kNotStarted), std::string(kTimedOut)}));
}

TEST(CancelSignIn, ClosesAListeningAttempt) {
    PendingSignIn pending;
    auto port = begin_sign_in(pending);
    ASSERT_TRUE(port);
    cancel_sign_in(pending);
    EXPECT_FALSE(accepts_connections(*port));
    EXPECT_EQ(await_sign_in(pending).error(), kNotStarted);
    cancel_sign_in(pending); // nothing pending: still fine
}

TEST(CancelSignIn, DoesNotStopARunningWait) {
    PendingSignIn pending;
    auto port = begin_sign_in(pending);
    ASSERT_TRUE(port);
    auto waiting = std::async(std::launch::async, [&] { return await_sign_in(pending); });
    EXPECT_EQ(browse(*port, request_for("/favicon.ico")), kStoppedPage); // the wait is running
    cancel_sign_in(pending);
    EXPECT_EQ(browse(*port, request_for("/callback?code=c&state=s")), kSignedInPage);
    EXPECT_EQ(waiting.get()->code, "c");
}

TEST(BeginSignIn, ASecondBeginReplacesTheListener) {
    PendingSignIn pending;
    auto first = begin_sign_in(pending);
    auto second = begin_sign_in(pending);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_FALSE(accepts_connections(*first));
    EXPECT_TRUE(accepts_connections(*second));
}

} // namespace
} // namespace elvo::signin
