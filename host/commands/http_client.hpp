#pragma once
// One HTTP exchange through libcurl: TLS verified against the system's store, no redirects
// followed (the bearer token must never leave the API base's origin), an overall time limit.

#include "elvo/result.hpp"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace elvo::host {

struct HttpRequest {
    std::string method;
    std::string url;
    std::vector<std::string> headers; // "Name: value"
    std::optional<std::string> body;  // sent with the content type of `headers`
    long timeout_ms = 30'000;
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

} // namespace elvo::host
