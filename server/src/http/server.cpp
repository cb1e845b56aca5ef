#include "http/server.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <chrono>
#include <iostream>

namespace track {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

struct HttpServer::State {
    State(asio::io_context& io, RequestHandler h, Limits l)
        : ioc(io), handler(std::move(h)), limits(l), acceptor(asio::make_strand(io)) {}
    asio::io_context& ioc;
    const RequestHandler handler;
    const Limits limits;
    tcp::acceptor acceptor; // on its own strand, with the accept loop
};

namespace {
using State = HttpServer::State;

Response refusal(http::status status, const std::string& detail) {
    Response res{status, 11};
    res.set(http::field::content_type, "application/json");
    res.set(http::field::connection, "close");
    res.body() = nlohmann::json{{"detail", detail}}.dump();
    res.keep_alive(false);
    res.prepare_payload();
    return res;
}

std::size_t body_limit(const Request& head, const Limits& limits) {
    const std::string_view target(head.target().data(), head.target().size());
    const auto path = target.substr(0, target.find('?'));
    if (head.method() == http::verb::post && path == "/api/track/icons/")
        return limits.upload_bytes;
    return limits.body_bytes;
}

std::string too_large(std::size_t limit) {
    return "Request body too large. The limit is " + std::to_string(limit / 1024) + " KiB.";
}

// One connection, on its own strand: the socket, the stream and the stream's timers are only
// ever touched from it.
asio::awaitable<void> serve(std::shared_ptr<State> s, tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    const Limits& limits = s->limits;
    beast::flat_buffer buffer;
    beast::error_code ec;
    const auto token = [&ec] { return asio::redirect_error(asio::use_awaitable, ec); };
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(limits.header_bytes));
        // The header parse already checks a declared length against this, so it starts at the
        // largest limit and is narrowed once the target is known.
        parser.body_limit(std::max(limits.body_bytes, limits.upload_bytes));
        stream.expires_after(limits.idle);
        co_await http::async_read_header(stream, buffer, parser, token());
        if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
            ec == asio::error::connection_reset || ec == asio::error::eof)
            break;
        std::optional<Response> early;
        if (ec == http::error::body_limit) {
            early = refusal(http::status::payload_too_large,
                            too_large(std::max(limits.body_bytes, limits.upload_bytes)));
        } else if (ec == http::error::header_limit) {
            early = refusal(http::status::request_header_fields_too_large,
                            "Request headers too large.");
        } else if (ec) {
            early = refusal(http::status::bad_request, "Malformed request.");
        } else {
            const std::size_t limit = body_limit(parser.get(), limits);
            parser.body_limit(limit);
            const auto length = parser.content_length();
            if (length && *length > limit) {
                // Known too large before a byte of it is read.
                early = refusal(http::status::payload_too_large, too_large(limit));
            } else {
                if (parser.get()[http::field::expect] == "100-continue") {
                    http::response<http::empty_body> cont{http::status::continue_, 11};
                    co_await http::async_write(stream, cont, token());
                    if (ec) break;
                }
                co_await http::async_read(stream, buffer, parser, token());
                if (ec == http::error::body_limit)
                    early = refusal(http::status::payload_too_large, too_large(limit));
                else if (ec == beast::error::timeout || ec == http::error::end_of_stream)
                    break;
                else if (ec)
                    early = refusal(http::status::bad_request, "Malformed request.");
            }
        }
        Response res;
        if (early) {
            res = std::move(*early);
        } else {
            Request req = parser.release();
            try {
                res = s->handler(req);
            } catch (const std::exception& e) {
                std::cerr << "elvotrack-server: " << e.what() << "\n";
                res = refusal(http::status::internal_server_error, "Server error.");
                res.keep_alive(req.keep_alive());
            }
            if (req.method() == http::verb::head) res.body().clear();
        }
        stream.expires_after(limits.write);
        co_await http::async_write(stream, res, token());
        if (ec || !res.keep_alive()) break;
    }
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

asio::awaitable<void> accept_loop(std::shared_ptr<State> s) {
    while (s->acceptor.is_open()) {
        tcp::socket socket(asio::make_strand(s->ioc));
        beast::error_code ec;
        co_await s->acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) continue; // a client that gave up before being accepted, or the end
        const auto strand = socket.get_executor();
        asio::co_spawn(strand, serve(s, std::move(socket)), asio::detached);
    }
}
} // namespace

HttpServer::HttpServer(asio::io_context& ioc, const tcp::endpoint& at, RequestHandler handler,
                       Limits limits)
    : state_(std::make_shared<State>(ioc, std::move(handler), limits)) {
    auto& acceptor = state_->acceptor;
    acceptor.open(at.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(at);
    acceptor.listen(asio::socket_base::max_listen_connections);
    port_ = acceptor.local_endpoint().port();
}

void HttpServer::start() {
    asio::co_spawn(state_->acceptor.get_executor(), accept_loop(state_), asio::detached);
}

void HttpServer::stop() {
    asio::post(state_->acceptor.get_executor(), [s = state_] {
        beast::error_code ec;
        s->acceptor.close(ec);
    });
}

} // namespace track
