#pragma once
// One HTTP exchange through libcurl, for the host's API calls and the account client alike: TLS
// verified against the system's store, no redirects followed (a bearer token must never leave the
// origin it was sent to), loopback reached directly whatever proxy the environment names, and an
// overall time limit.

#include "elvo/result.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace elvo {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers; // "Name: value"
    std::optional<std::string> body;  // sent with the content type of `headers`
    long timeout_ms = 30'000;         // the whole exchange
    long connect_timeout_ms = 0;      // 0: libcurl's own
    std::size_t body_limit = 0;       // an answer longer than this fails; 0: no limit
    std::string user_agent = "ElvoTrack";
};

struct HttpResponse {
    long status = 0;
    std::optional<std::string> etag; // the ETag header's raw value, trimmed
    std::string body;
};

// Where a failed exchange stopped: before the answer's head arrived, or while reading its body.
enum class HttpStage { Send, Read };

struct HttpFailure {
    HttpStage stage;
    bool timed_out = false;
    std::string text; // the client's error text, naming the URL
};

class HttpClient {
public:
    // A client ready for one exchange, or the client's own error text.
    static Result<HttpClient> create();

    // Performs the exchange; a failure says at which stage it happened.
    std::variant<HttpResponse, HttpFailure> send(const HttpRequest& request);

    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

private:
    struct Handle;
    explicit HttpClient(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

} // namespace elvo
