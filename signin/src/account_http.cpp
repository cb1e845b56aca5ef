/*
 * Turns one account request into an exchange of the shared HTTP client and maps the outcome back
 * to the account client's own types. Each call creates a client, so nothing carries over between
 * requests. An answer beyond kBodyLimit fails the transfer and comes back as Unreachable, not as a
 * shortened body.
 */
#include "account_http.hpp"

#include "elvo/account.hpp"
#include "elvo/http_client.hpp"

namespace elvo::account {
namespace {

// Account answers are small; a site streaming more than this is cut off.
constexpr std::size_t kBodyLimit = 16 * 1024 * 1024;

bool has_control_char(std::string_view text) {
    // Read as unsigned so that UTF-8 bytes from 0x80 up are not negative and mistaken for control
    // characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

} // namespace

std::variant<HttpAnswer, HttpError> send_request(const HttpRequest& request) {
    auto client = elvo::HttpClient::create();
    if (!client) return HttpError{HttpFailure::CouldNotStart, client.error()};
    // A token that would split the header is never sent.
    if (request.bearer && has_control_char(*request.bearer))
        return HttpError{HttpFailure::Unreachable, {}};

    // The elvo:: prefix matters: this namespace has an HttpRequest and an HttpFailure of its own,
    // which hide the shared client's.
    elvo::HttpRequest exchange;
    exchange.method = request.post ? "POST" : "GET";
    exchange.url = request.url;
    if (request.bearer) exchange.headers.push_back("Authorization: Bearer " + *request.bearer);
    if (request.json_body) {
        exchange.headers.emplace_back("Content-Type: application/json");
        exchange.body = *request.json_body;
    }
    // The client counts in milliseconds, so the default limit of 30 seconds becomes 30000.
    exchange.timeout_ms = static_cast<long>(request.limit.count() * 1000);
    exchange.connect_timeout_ms = static_cast<long>(kConnectLimit.count() * 1000);
    exchange.body_limit = kBodyLimit;
    exchange.user_agent = std::string(kUserAgent);

    auto sent = client->send(exchange);
    if (const auto* failure = std::get_if<elvo::HttpFailure>(&sent))
        return HttpError{failure->timed_out ? HttpFailure::TimedOut : HttpFailure::Unreachable, {}};
    auto& response = std::get<elvo::HttpResponse>(sent);
    return HttpAnswer{response.status, std::move(response.body)};
}

} // namespace elvo::account
