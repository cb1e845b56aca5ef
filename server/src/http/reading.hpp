#pragma once
// How a connection reads one request: its limits, the parser's settings, and the refusals answered
// instead of reading on. Kept apart from the listener's coroutines so the request-parsing fuzz
// harness drives exactly these.

#include "http/message.hpp"

#include <boost/beast/core/error.hpp>
#include <chrono>
#include <cstddef>
#include <optional>

namespace track {

struct Limits {
    std::size_t header_bytes = 16 * 1024;
    std::size_t body_bytes = 256 * 1024;        // every request but an icon upload
    std::size_t upload_bytes = 2 * 1024 * 1024; // POST /api/track/icons/
    std::chrono::milliseconds idle{30'000};     // waiting for a request (or the rest of one)
    std::chrono::milliseconds write{30'000};    // sending one answer
    // Open connections at most (fewer when the process may open fewer files); at the cap the
    // one idle longest is closed to make room, or, with none idle, new ones wait.
    std::size_t connections = 512;
    // After a refusal sent before the whole request was read, the rest is read and dropped for
    // this long and this much at most, so a client still sending reads the refusal instead of a
    // reset connection.
    std::chrono::milliseconds linger{5'000};
    std::size_t linger_bytes = 8 * 1024 * 1024;
};

using RequestParser = http::request_parser<http::string_body>;

// Sets a fresh parser's limits. The header parse already checks a declared length against the
// body limit, so it starts at the largest and check_head narrows it once the target is known.
void prepare(RequestParser& parser, const Limits& limits);

// The body limit of a request's target.
std::size_t body_limit(const Request& head, const Limits& limits);

// True when a read failed because the peer left or took too long: nothing to answer.
bool connection_gone(const boost::beast::error_code& ec);

// A JSON {"detail"} answer that closes the connection.
Response refusal(http::status status, const std::string& detail);

// The answer to a request that could not be read (headers or body too large, malformed).
Response read_refusal(const boost::beast::error_code& ec, std::size_t body_limit);

// After a whole head: the refusal to answer before reading the body, if any; otherwise the
// parser's body limit is narrowed to the target's.
std::optional<Response> check_head(RequestParser& parser, const Limits& limits);

} // namespace track
