#include "http/reading.hpp"

#include <algorithm>
#include <boost/asio/error.hpp>

namespace track {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {
constexpr const char* kMalformed = "Malformed request.";
constexpr const char* kHeadersTooLarge = "Request headers too large.";
constexpr const char* kTransferCoding = "Transfer-Encoding must end with chunked.";

std::string too_large(std::size_t limit) {
    return "Request body too large. The limit is " + std::to_string(limit / 1024) + " KiB.";
}

// A body is framed by chunked or by its length; with any other final coding its end is unknown,
// and guessing it would let a body pass for the next request. The parser's own reading decides,
// so the two cannot differ: it takes a body as chunked only when one chunked ends the codings
// ("chunked, chunked" ends in chunked, yet the parser reads no body then).
bool framing_known(const RequestParser& parser) {
    return parser.get().count(http::field::transfer_encoding) == 0 || parser.chunked();
}
} // namespace

Response refusal(http::status status, const std::string& detail) {
    Response res{status, 11};
    res.set(http::field::content_type, "application/json");
    res.set(http::field::connection, "close");
    res.body() = nlohmann::json{{"detail", detail}}.dump();
    res.keep_alive(false);
    res.prepare_payload();
    return res;
}

void prepare(RequestParser& parser, const Limits& limits) {
    parser.header_limit(static_cast<std::uint32_t>(limits.header_bytes));
    parser.body_limit(std::max(limits.body_bytes, limits.upload_bytes));
}

std::size_t body_limit(const Request& head, const Limits& limits) {
    const std::string_view target(head.target().data(), head.target().size());
    const auto path = target.substr(0, target.find('?'));
    if (head.method() == http::verb::post && path == "/api/track/icons/")
        return limits.upload_bytes;
    return limits.body_bytes;
}

bool connection_gone(const beast::error_code& ec) {
    return ec == http::error::end_of_stream || ec == beast::error::timeout ||
           ec == asio::error::connection_reset || ec == asio::error::eof ||
           ec == asio::error::operation_aborted || ec == asio::error::broken_pipe;
}

Response read_refusal(const beast::error_code& ec, std::size_t limit) {
    if (ec == http::error::body_limit)
        return refusal(http::status::payload_too_large, too_large(limit));
    if (ec == http::error::header_limit)
        return refusal(http::status::request_header_fields_too_large, kHeadersTooLarge);
    return refusal(http::status::bad_request, kMalformed);
}

std::optional<Response> check_head(RequestParser& parser, const Limits& limits) {
    if (!framing_known(parser)) return refusal(http::status::bad_request, kTransferCoding);
    const std::size_t limit = body_limit(parser.get(), limits);
    parser.body_limit(limit);
    // Known too large before a byte of it is read.
    if (const auto length = parser.content_length(); length && *length > limit)
        return refusal(http::status::payload_too_large, too_large(limit));
    return std::nullopt;
}

} // namespace track
