/*
 * Trades a sign-in code for a device token, reads account routes with that token and signs the
 * device out. The site address comes from the settings and passes account_site before a URL is
 * built from it; send_request then does the exchange. The code holds no state of its own: the
 * token is read from the token store for each call, so what account_exchange stores is what the
 * next call sends. The GET calls hand back whatever HTTP status came, and fail when there was no
 * answer at all.
 */
#include "elvo/account.hpp"

#include "account_http.hpp"
#include "elvo/settings.hpp"
#include "elvo/text.hpp"
#include "elvo/token_store.hpp"
#include "elvo/web_address.hpp"

#include <algorithm>
#include <array>

namespace elvo::account {
namespace {

using nlohmann::json;

constexpr std::string_view kTokenRoute = "/api/token/";
constexpr std::string_view kWhoamiRoute = "/api/whoami/";
constexpr std::string_view kDestinationsRoute = "/api/destinations/";
constexpr std::string_view kSignOutRoute = "/api/sign-out/";

// The IPv6 entry has brackets because parse_address keeps them in the host, and the comparison is
// exact.
constexpr std::array<std::string_view, 3> kLoopbackHosts = {"localhost", "127.0.0.1", "[::1]"};

Failure network_failure(const HttpError& error) {
    switch (error.kind) {
    case HttpFailure::CouldNotStart:
        return fail(std::string(kCouldNotStart) + " " + error.detail);
    case HttpFailure::TimedOut:
        return fail(std::string(kTookTooLong));
    case HttpFailure::Unreachable:
        break;
    }
    return fail(std::string(kCouldNotReach));
}

// Text that is not JSON, such as an HTML error page, becomes null instead of throwing, so it looks
// the same as a body of null.
json parse_body(const std::string& body) {
    json value = json::parse(body, nullptr, /*allow_exceptions=*/false);
    return value.is_discarded() ? json(nullptr) : value;
}

// GET a route with the stored token; status 0 without a token, nothing sent.
Result<AccountAnswer> get_with_token(std::string_view route) {
    // The token is looked up first: a device without one gets status 0 even when the configured
    // site would be refused.
    auto token = token::read_token();
    if (!token) return AccountAnswer{0, nullptr};
    auto site = account_site();
    if (!site) return fail(site.error());
    HttpRequest request;
    request.url = *site + std::string(route);
    request.bearer = *token;
    auto sent = send_request(request);
    if (auto* error = std::get_if<HttpError>(&sent)) return network_failure(*error);
    auto& answer = std::get<HttpAnswer>(sent);
    return AccountAnswer{answer.status, parse_body(answer.body)};
}

} // namespace

json to_json(const AccountAnswer& answer) {
    return {{"status", answer.status}, {"body", answer.body}};
}

std::string configured_site() {
    auto value = settings::read_key(settings::kAccountSite);
    // This is a view into the string held by value, so value has to live until the return makes a
    // copy.
    std::string_view site;
    if (value && value->is_string()) site = value->get_ref<const std::string&>();
    site = text::trim_ascii(site);
    // The routes begin with a slash, so trailing ones are cut here to avoid a double slash in the
    // URL. A value of slashes alone ends up empty and falls back to kSuiteSite.
    while (!site.empty() && site.back() == '/')
        site.remove_suffix(1);
    return site.empty() ? std::string(kSuiteSite) : std::string(site);
}

bool site_is_accepted(std::string_view site) {
    if (site.starts_with("https://")) return true;
    // Plain http is for loopback hosts, with or without a port. Anything after the authority, even
    // a single slash, leaves rest non-empty and is refused.
    const auto parsed = web::parse_address(site);
    return parsed && parsed->scheme == "http" && parsed->rest.empty() &&
           std::find(kLoopbackHosts.begin(), kLoopbackHosts.end(), parsed->host) !=
               kLoopbackHosts.end();
}

Result<std::string> account_site() {
    std::string site = configured_site();
    if (!site_is_accepted(site)) return fail(std::string(kNotSecure));
    return site;
}

Status account_exchange(std::string_view code, std::string_view verifier) {
    auto site = account_site();
    if (!site) return fail(site.error());
    HttpRequest request;
    request.post = true;
    request.url = *site + std::string(kTokenRoute);
    // The replace handler turns invalid UTF-8 into U+FFFD, where dump would otherwise throw.
    request.json_body = json({{"code", code}, {"verifier", verifier}})
                            .dump(-1, ' ', false, json::error_handler_t::replace);
    auto sent = send_request(request);
    if (auto* error = std::get_if<HttpError>(&sent)) return network_failure(*error);
    auto& answer = std::get<HttpAnswer>(sent);
    json body = parse_body(answer.body);
    if (answer.status < 200 || answer.status > 299) {
        // A 400 with a string under "error" fails with the site's own text; a 500 with an HTML
        // body was parsed to null and gets kWouldNotIssue.
        if (body.is_object() && body.contains("error") && body["error"].is_string())
            return fail(body["error"].get<std::string>());
        return fail(std::string(kWouldNotIssue));
    }
    if (!body.is_object() || !body.contains("token") || !body["token"].is_string() ||
        body["token"].get_ref<const std::string&>().empty())
        return fail(std::string(kNoTokenSent));
    return token::store_token(body["token"].get<std::string>());
}

Result<AccountAnswer> account_whoami() {
    auto answer = get_with_token(kWhoamiRoute);
    // A 401 makes the device forget the account, yet the caller still receives the 401 answer,
    // unless forgetting fails and that failure replaces it. Status 0, for no token, forgets
    // nothing.
    if (answer && answer->status == 401) {
        if (auto forgot = token::forget_account(); !forgot) return fail(forgot.error());
    }
    return answer;
}

Result<AccountAnswer> account_destinations() {
    return get_with_token(kDestinationsRoute);
}

Status account_sign_out() {
    // The token is read before it is forgotten because the request carries it. Without a token or
    // an accepted site the request is skipped and the local part still runs.
    auto token = token::read_token();
    auto site = account_site();
    if (token && site) {
        // Whatever the site says, or if it never answers, the device forgets the account.
        HttpRequest request;
        request.post = true;
        request.url = *site + std::string(kSignOutRoute);
        request.bearer = *token;
        request.limit = kSignOutLimit;
        (void)send_request(request);
    }
    return token::forget_account();
}

bool account_signed_in() {
    return token::read_token().has_value();
}

} // namespace elvo::account
