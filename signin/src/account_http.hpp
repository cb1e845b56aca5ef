#pragma once
// One request of the account client, with its fixed settings, through the shared HTTP client.

#include "elvo/result.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <variant>

namespace elvo::account {

struct HttpRequest {
    bool post = false;
    std::string url;
    std::optional<std::string> bearer;    // the token for the Authorization header
    std::optional<std::string> json_body; // sent with Content-Type application/json
    std::chrono::seconds limit{30};       // the whole request
};

struct HttpAnswer {
    long status = 0;
    std::string body;
};

enum class HttpFailure { CouldNotStart, TimedOut, Unreachable };

struct HttpError {
    HttpFailure kind;
    std::string detail; // the client's text, for CouldNotStart
};

// The answer, or why there is none. Any HTTP status is an answer.
std::variant<HttpAnswer, HttpError> send_request(const HttpRequest& request);

} // namespace elvo::account
