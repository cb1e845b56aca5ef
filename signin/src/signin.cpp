#include "elvo/signin.hpp"

#include "elvo/text.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

namespace elvo::signin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLineBuffer = 8192;
// Connections read at once; more wait in the listener's queue.
constexpr std::size_t kMaxConnections = 64;

constexpr std::string_view kPageStyle =
    "body{font-family:system-ui,sans-serif;display:flex;align-items:center;justify-content:"
    "center;height:100vh;margin:0;background:#f6f7f9;color:#16181d}div{text-align:center}h1{font-"
    "size:20px;margin:0 0 8px}p{color:#6b7488;margin:0}";

Failure system_failure(std::string_view prefix, int error) {
    return fail(std::string(prefix) + " " + std::strerror(error));
}

// The second white-space separated piece of the line, or the empty text.
std::string_view request_target(std::string_view line) {
    for (int piece = 0;; ++piece) {
        while (!line.empty() && text::is_ascii_space(line.front()))
            line.remove_prefix(1);
        std::size_t end = 0;
        while (end < line.size() && !text::is_ascii_space(line[end]))
            ++end;
        if (end == 0) return {};
        if (piece == 1) return line.substr(0, end);
        line.remove_prefix(end);
    }
}

std::string page_document(std::string_view heading, std::string_view message) {
    std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>";
    html.append(heading).append("</title><style>").append(kPageStyle);
    html.append("</style></head><body><div><h1>").append(heading).append("</h1><p>");
    html.append(message).append("</p></div></body></html>");
    return html;
}

void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return; // the browser went away; nothing to tell it
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// Answers the browser and closes. What the browser sent after the request line is drained first,
// because closing with unread input resets the connection and can lose the page.
void answer_and_close(UniqueFd connection, LoopbackPage page) {
    send_all(connection.get(), loopback_answer(page));
    ::shutdown(connection.get(), SHUT_WR);
    std::array<char, 4096> sink{};
    while (::recv(connection.get(), sink.data(), sink.size(), MSG_DONTWAIT) > 0) {
    }
}

// One browser connection while its request line comes in.
struct Connection {
    UniqueFd fd;
    std::string line;
    Clock::time_point deadline; // for the whole request line
};

enum class Progress { Waiting, Line, Dropped };

// Takes what the connection has sent so far. The request's first line is complete at its first
// line feed, or when the browser closes after sending (what it sent counts). A reset, or a line
// longer than the 8 KiB buffer, drops the connection.
Progress read_more(Connection& c) {
    std::array<char, 4096> buffer{};
    for (;;) {
        const std::size_t room = std::min(buffer.size(), kLineBuffer - c.line.size());
        const ssize_t got = ::recv(c.fd.get(), buffer.data(), room, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK ? Progress::Waiting : Progress::Dropped;
        if (got == 0) return Progress::Line;
        const std::size_t from = c.line.size();
        c.line.append(buffer.data(), static_cast<std::size_t>(got));
        if (const auto end = c.line.find('\n', from); end != std::string::npos) {
            c.line.resize(end + 1);
            return Progress::Line;
        }
        // No browser sends a request line this long; refusing it bounds what one connection holds.
        if (c.line.size() >= kLineBuffer) return Progress::Dropped;
    }
}

// Errors that Linux reports from accept for a connection that failed before it was taken: the
// listener is fine, so they count as "nothing waiting".
bool is_transient_accept_error(int error) {
    switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

} // namespace

nlohmann::json to_json(const Callback& callback) {
    auto field = [](const std::optional<std::string>& value) {
        return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    };
    return {{"code", field(callback.code)},
            {"state", field(callback.state)},
            {"error", field(callback.error)}};
}

Callback parse_request_line(std::string_view line) {
    Callback callback;
    std::string_view target = request_target(line);
    std::size_t question = target.find('?');
    if (question == std::string_view::npos) return callback;
    std::string_view query = target.substr(question + 1);
    for (;;) {
        std::size_t amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        if (std::size_t eq = piece.find('='); eq != std::string_view::npos) {
            std::string_view key = piece.substr(0, eq);
            auto value = [&] {
                return text::percent_decode_lossy(piece.substr(eq + 1), text::Plus::space);
            };
            if (key == "code") callback.code = value();
            if (key == "state") callback.state = value();
            if (key == "error") callback.error = value();
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return callback;
}

std::string loopback_answer(LoopbackPage page) {
    std::string document =
        page == LoopbackPage::SignedIn
            ? page_document("You are signed in",
                            "You can close this tab and go back to where you started.")
            : page_document("Sign-in stopped", "Nothing was shared. You can close this tab.");
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(document.size()) + "\r\nConnection: close\r\n\r\n" + document;
}

void PendingSignIn::put(UniqueFd listener) {
    std::lock_guard hold(mutex_);
    listener_ = std::move(listener);
}

UniqueFd PendingSignIn::take() {
    std::lock_guard hold(mutex_);
    return std::move(listener_);
}

Result<int> begin_sign_in(PendingSignIn& pending) {
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener) return system_failure(kCouldNotListen, errno);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), SOMAXCONN) != 0)
        return system_failure(kCouldNotListen, errno);
    socklen_t length = sizeof address;
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return system_failure(kCouldNotReadPort, errno);
    int flags = ::fcntl(listener.get(), F_GETFL);
    if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return system_failure(kCouldNotSetListener, errno);
    int port = ntohs(address.sin_port);
    pending.put(std::move(listener));
    return port;
}

Result<Callback> await_sign_in(PendingSignIn& pending, const WaitLimits& limits) {
    UniqueFd listener = pending.take();
    if (!listener) return fail(std::string(kNotStarted));
    const auto deadline = Clock::now() + limits.deadline;
    // Connections are read side by side: one that sends nothing, too much or resets is dropped on
    // its own, and never holds up or ends the wait for the browser's real callback.
    std::vector<Connection> open;
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) return fail(std::string(kTimedOut));
        std::erase_if(open, [&](const Connection& c) { return now >= c.deadline; });
        while (open.size() < kMaxConnections) {
            UniqueFd connection(
                ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!connection) {
                const int error = errno;
                if (is_transient_accept_error(error)) break;
                return system_failure(kCouldNotAccept, error);
            }
            open.push_back({std::move(connection), {}, now + limits.request});
        }
        for (auto it = open.begin(); it != open.end();) {
            const Progress progress = read_more(*it);
            if (progress == Progress::Waiting) {
                ++it;
                continue;
            }
            UniqueFd connection = std::move(it->fd);
            const std::string line = std::move(it->line);
            it = open.erase(it);
            if (progress == Progress::Dropped) continue;
            Callback callback = parse_request_line(line);
            if (!callback.code && !callback.error) {
                answer_and_close(std::move(connection), LoopbackPage::Stopped);
                continue;
            }
            answer_and_close(std::move(connection),
                             callback.code ? LoopbackPage::SignedIn : LoopbackPage::Stopped);
            return callback;
        }
        // Sleep until something arrives, a connection's time is up, or the next poll.
        std::vector<pollfd> waiting;
        if (open.size() < kMaxConnections) waiting.push_back({listener.get(), POLLIN, 0});
        auto until = std::min(deadline, now + limits.poll);
        for (const auto& c : open) {
            waiting.push_back({c.fd.get(), POLLIN, 0});
            until = std::min(until, c.deadline);
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        ::poll(waiting.data(), waiting.size(),
               static_cast<int>(std::max<long long>(wait.count(), 0)));
    }
}

void cancel_sign_in(PendingSignIn& pending) {
    pending.take();
}

} // namespace elvo::signin
