/*
 * Turns a request's credentials into a caller. identify tries the Authorization header first and
 * the session cookie second, and require_caller adds the refusals: 401 without credentials, 403
 * when a cookie-authenticated unsafe request fails the origin or token check. Handlers that can
 * answer an anonymous visitor call identify and must do their own CSRF check.
 */
#include "routes/auth.hpp"

#include "services/errors.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

namespace track {

namespace {
constexpr const char* kNoCredentials = "Authentication credentials were not provided.";
constexpr const char* kBadToken = "Invalid token.";

std::string display_name(const Exchange& ex) {
    const std::string raw = ex.header(kDisplayNameHeader);
    const std::string name = trim(raw);
    if (!valid_utf8(name) || has_control_chars(name) || code_points(name) > 80)
        refuse_detail(400, std::string(kDisplayNameHeader) +
                               " must be a name of at most 80 characters.");
    return name;
}
} // namespace

std::string bearer(const Exchange& ex) {
    const std::string auth = ex.header(http::field::authorization);
    // "bearer " is 7 characters and matches in any case, so "BEARER abc" gives "abc"; another
    // scheme gives an empty token.
    if (auth.size() < 7 || lower_ascii(auth.substr(0, 7)) != "bearer ") return {};
    return trim(auth.substr(7));
}

bool same_origin(const Exchange& ex) {
    const std::string origin = ex.header(http::field::origin);
    // A request without an Origin header passes, so callers compare a CSRF token as well.
    if (origin.empty()) return true;
    return origin == ex.origin;
}

std::optional<Who> identify(Accounts& accounts, const Exchange& ex) {
    // Any Authorization header settles the matter: a bad token is refused, with no falling back to
    // the cookie.
    if (!ex.header(http::field::authorization).empty()) {
        const auto account = accounts.token_account(bearer(ex));
        if (!account) refuse_detail(401, kBadToken);
        return Who{Caller{*account, display_name(ex)}, std::nullopt};
    }
    const auto cookie = ex.cookies.find(kSessionCookie);
    if (cookie == ex.cookies.end()) return std::nullopt;
    auto found = accounts.session(cookie->second);
    if (!found) return std::nullopt;
    // A browser session works under the account's own name only.
    return Who{Caller{found->account, {}}, found->session};
}

Caller require_caller(Accounts& accounts, const Exchange& ex) {
    auto who = identify(accounts, ex);
    if (!who) refuse_detail(401, kNoCredentials);
    // Device tokens skip this, since a browser does not attach them to another site's request by
    // itself as it does cookies.
    if (who->session && ex.unsafe()) {
        if (!same_origin(ex)) refuse_detail(403, "CSRF Failed: Origin checking failed.");
        const std::string sent = ex.header(kCsrfHeader);
        if (sent.empty()) refuse_detail(403, "CSRF Failed: CSRF token missing.");
        if (!same_secret(sent, who->session->csrf))
            refuse_detail(403, "CSRF Failed: CSRF token incorrect.");
    }
    return who->caller;
}

} // namespace track
