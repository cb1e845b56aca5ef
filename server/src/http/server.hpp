#pragma once
// The HTTP/1.1 listener: keep-alive, pipelining, bounded headers and bodies, idle time-outs.

#include "http/message.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <functional>

namespace track {

struct Limits {
    std::size_t header_bytes = 16 * 1024;
    std::size_t body_bytes = 256 * 1024;        // every request but an icon upload
    std::size_t upload_bytes = 2 * 1024 * 1024; // POST /api/track/icons/
};

using RequestHandler = std::function<Response(const Request&)>;

class HttpServer {
public:
    HttpServer(boost::asio::io_context& ioc, const boost::asio::ip::tcp::endpoint& at,
               RequestHandler handler, Limits limits = {});
    unsigned short port() const;
    void start();
    void stop();

private:
    boost::asio::io_context& ioc_;
    boost::asio::ip::tcp::acceptor acceptor_;
    RequestHandler handler_;
    Limits limits_;
};

} // namespace track
