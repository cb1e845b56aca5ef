// The server's reading of requests from a connection's raw bytes, with its own limits, parser
// settings and checks (http/reading), through Beast's read algorithms as the listener uses them:
// pipelined requests arriving in pieces of any size. Each request is either read whole, its body
// within its target's limit and framed by a length or by chunked, or refused with a 4xx that
// closes the connection. Input: a byte giving the size of the pieces, then the bytes.

#include "http/reading.hpp"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace track;
namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {
// The connection: hands out the bytes a piece at a time, then the end of the stream.
class Bytes {
public:
    Bytes(std::string_view bytes, std::size_t piece) : rest_(bytes), piece_(piece) {}
    template <class Buffers> std::size_t read_some(const Buffers& buffers, beast::error_code& ec) {
        if (rest_.empty()) {
            ec = asio::error::eof;
            return 0;
        }
        ec = {};
        const std::size_t n =
            asio::buffer_copy(buffers, asio::buffer(rest_.data(), std::min(rest_.size(), piece_)));
        rest_.remove_prefix(n);
        return n;
    }
    template <class Buffers> std::size_t read_some(const Buffers& buffers) {
        beast::error_code ec;
        const auto n = read_some(buffers, ec);
        if (ec) throw beast::system_error(ec);
        return n;
    }

private:
    std::string_view rest_;
    std::size_t piece_;
};

void check(bool holds) {
    if (!holds) std::abort();
}

void check_refusal(const Response& res) {
    check(res.result_int() >= 400 && res.result_int() < 500);
    check(!res.keep_alive());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Limits limits;
    if (size == 0) return 0;
    Bytes connection({reinterpret_cast<const char*>(data) + 1, size - 1}, 1 + data[0] % 128);
    beast::flat_buffer buffer;
    for (;;) {
        RequestParser parser;
        prepare(parser, limits);
        beast::error_code ec;
        http::read_header(connection, buffer, parser, ec);
        if (connection_gone(ec)) return 0;
        if (ec) return check_refusal(read_refusal(ec, limits.upload_bytes)), 0;
        if (const auto early = check_head(parser, limits)) return check_refusal(*early), 0;
        const Request& head = parser.get();
        // What the listener goes on to read is framed: by chunked last, or by a length.
        check(head.count(http::field::transfer_encoding) == 0 || parser.chunked());
        check(!(parser.chunked() && parser.content_length()));
        http::read(connection, buffer, parser, ec);
        if (connection_gone(ec)) return 0;
        const std::size_t limit = body_limit(head, limits);
        if (ec) return check_refusal(read_refusal(ec, limit)), 0;
        check(parser.is_done());
        check(head.body().size() <= limit);
        if (const auto length = parser.content_length_remaining(); length) check(*length == 0);
        if (!parser.keep_alive()) return 0;
    }
}
