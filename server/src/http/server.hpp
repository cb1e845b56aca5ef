#pragma once
// The HTTP/1.1 listener: keep-alive, pipelining, bounded headers and bodies, time-outs, a cap on
// open connections. Each connection runs on its own strand, so its socket, its stream and their
// timers are never used by two threads at once.

#include "http/message.hpp"
#include "http/reading.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <memory>

namespace track {

// Each request comes with the address of the client that sent it.
using RequestHandler = std::function<Response(const Request&, const std::string& peer)>;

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
