#pragma once
// The HTTP/1.1 listener: keep-alive, pipelining, bounded headers and bodies, time-outs. Each
// connection runs on its own strand, so its socket, its stream and their timers are never used by
// two threads at once.

#include "http/message.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <functional>
#include <memory>

namespace track {

struct Limits {
    std::size_t header_bytes = 16 * 1024;
    std::size_t body_bytes = 256 * 1024;        // every request but an icon upload
    std::size_t upload_bytes = 2 * 1024 * 1024; // POST /api/track/icons/
    std::chrono::milliseconds idle{30'000};     // waiting for a request (or the rest of one)
    std::chrono::milliseconds write{30'000};    // sending one answer
};

using RequestHandler = std::function<Response(const Request&)>;

class HttpServer {
public:
    HttpServer(boost::asio::io_context& ioc, const boost::asio::ip::tcp::endpoint& at,
               RequestHandler handler, Limits limits = {});
    unsigned short port() const { return port_; }
    void start();
    // Stops accepting (from any thread); open connections end with the io_context.
    void stop();

    // What the accept loop and every connection share; they hold it, as they may outlive this.
    struct State;

private:
    std::shared_ptr<State> state_;
    unsigned short port_;
};

} // namespace track
