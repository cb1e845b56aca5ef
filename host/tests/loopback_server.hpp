#pragma once
// A tiny HTTP server on 127.0.0.1 for the proxy's tests: records each request and answers with the
// raw bytes the test chose for it. One connection at a time, closed after each answer.

#include "elvo/unique_fd.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace elvo::host::fakes {

struct SeenRequest {
    std::string head; // request line and headers
    std::string body;
    std::string line() const { return head.substr(0, head.find("\r\n")); }
    bool has_header(const std::string& header_line) const {
        return head.find("\r\n" + header_line + "\r\n") != std::string::npos;
    }
};

class LoopbackServer {
public:
    // `answer` gives the raw response bytes for a request.
    explicit LoopbackServer(std::function<std::string(const SeenRequest&)> answer)
        : answer_(std::move(answer)) {
        listener_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&addr), len);
        ::listen(listener_.get(), 16);
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        stopping_ = true;
        ::shutdown(listener_.get(), SHUT_RDWR);
        thread_.join();
    }

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<SeenRequest> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    void serve() {
        while (!stopping_) {
            UniqueFd conn(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!conn) return;
            SeenRequest request;
            if (!read_request(conn.get(), request)) continue;
            {
                std::lock_guard lock(mutex_);
                seen_.push_back(request);
            }
            const std::string reply = answer_(request);
            ::send(conn.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }

    static bool read_request(int fd, SeenRequest& out) {
        std::string data;
        char buf[4096];
        std::size_t head_end = std::string::npos;
        while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            data.append(buf, static_cast<std::size_t>(n));
        }
        out.head = data.substr(0, head_end + 2);
        std::size_t length = 0;
        for (const char* name : {"\r\nContent-Length: ", "\r\ncontent-length: "}) {
            const auto at = out.head.find(name);
            if (at != std::string::npos) length = std::stoul(out.head.substr(at + 18));
        }
        out.body = data.substr(head_end + 4);
        while (out.body.size() < length) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            out.body.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }

    std::function<std::string(const SeenRequest&)> answer_;
    UniqueFd listener_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<SeenRequest> seen_;
    std::thread thread_;
};

// A complete HTTP/1.1 answer with a Content-Length.
inline std::string http_answer(int status, const std::string& reason, const std::string& headers,
                               const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

} // namespace elvo::host::fakes
