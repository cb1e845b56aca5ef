#pragma once
// A stand-in account site on 127.0.0.1 for the client tests: records every request and answers
// each with one canned reply, or holds the connection open without answering.

#include "elvo/unique_fd.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace elvo::testing {

class FakeSite {
public:
    struct Reply {
        int status = 200;
        std::string body;
        bool silent = false; // read the request, never answer
    };
    struct Request {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;
    };

    explicit FakeSite(Reply reply) : reply_(std::move(reply)) {
        listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_.get(), 16);
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        stop_.reset(::eventfd(0, EFD_CLOEXEC));
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeSite() {
        std::uint64_t one = 1;
        (void)!::write(stop_.get(), &one, sizeof one);
        thread_.join();
    }
    FakeSite(const FakeSite&) = delete;
    FakeSite& operator=(const FakeSite&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Request> requests() const {
        std::lock_guard hold(mutex_);
        return requests_;
    }

private:
    // Waits for `fd` to be readable; false once the site is stopping.
    bool wait_for(int fd) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        ::poll(fds, 2, -1);
        return (fds[1].revents & POLLIN) == 0;
    }

    void serve() {
        while (wait_for(listener_.get())) {
            UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection) continue;
            std::string data;
            char buffer[4096];
            std::size_t header_end;
            while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
                if (!wait_for(connection.get())) return;
                ssize_t got = ::recv(connection.get(), buffer, sizeof buffer, 0);
                if (got <= 0) break;
                data.append(buffer, static_cast<std::size_t>(got));
            }
            if (header_end == std::string::npos) continue;
            Request request = parse_head(data.substr(0, header_end));
            std::size_t length = std::stoul(
                request.headers.count("content-length") ? request.headers["content-length"] : "0");
            request.body = data.substr(header_end + 4);
            while (request.body.size() < length) {
                if (!wait_for(connection.get())) return;
                ssize_t got = ::recv(connection.get(), buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.body.append(buffer, static_cast<std::size_t>(got));
            }
            {
                std::lock_guard hold(mutex_);
                requests_.push_back(request);
            }
            if (reply_.silent) {
                wait_for(stop_.get());
                return;
            }
            std::string answer = "HTTP/1.1 " + std::to_string(reply_.status) +
                                 " X\r\nContent-Length: " + std::to_string(reply_.body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + reply_.body;
            (void)!::send(connection.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
        }
    }

    static Request parse_head(const std::string& head) {
        Request request;
        std::size_t line_end = head.find("\r\n");
        std::string first = head.substr(0, line_end);
        std::size_t space = first.find(' ');
        request.method = first.substr(0, space);
        request.target = first.substr(space + 1, first.find(' ', space + 1) - space - 1);
        while (line_end != std::string::npos) {
            std::size_t start = line_end + 2;
            line_end = head.find("\r\n", start);
            std::string line = head.substr(start, line_end - start);
            std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (auto& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::size_t value = line.find_first_not_of(' ', colon + 1);
            request.headers[name] = value == std::string::npos ? "" : line.substr(value);
        }
        return request;
    }

    Reply reply_;
    UniqueFd listener_;
    UniqueFd stop_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};

} // namespace elvo::testing
