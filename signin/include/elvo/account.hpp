#pragma once
// The account calls the host makes for the page: the code exchange, the identity call, the
// destinations, sign-out and the local token check. The device token never leaves the host: it is
// kept through elvo/token_store.hpp (the desktop's secret store, else the settings file).
//
// Every call that sends something first resolves the account site (accountSite, else the suite's
// site) and refuses a site that is neither https nor a loopback http address. Requests carry the
// User-Agent kUserAgent, get 15 s to connect and 30 s overall (4 s for sign-out), verify TLS
// certificates against the system's store and follow no redirects.

#include "elvo/result.hpp"

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace elvo::account {

// The suite's own account site, used when accountSite is absent or empty, and the host name the
// network failure texts name whatever site is configured.
inline constexpr std::string_view kSuiteSite = "https://account.elvooffice.com";
inline constexpr std::string_view kSuiteHost = "account.elvooffice.com";

inline constexpr std::string_view kUserAgent = "ElvoOffice/0.1.0";
inline constexpr std::chrono::seconds kConnectLimit{15};
inline constexpr std::chrono::seconds kRequestLimit{30};
inline constexpr std::chrono::seconds kSignOutLimit{4};

inline constexpr std::string_view kNotSecure =
    "The account site is not a secure address, so nothing was sent.";
inline constexpr std::string_view kCouldNotStart = "Could not start a connection:";
inline constexpr std::string_view kTookTooLong = "account.elvooffice.com took too long to answer.";
inline constexpr std::string_view kCouldNotReach = "Could not reach account.elvooffice.com.";
inline constexpr std::string_view kWouldNotIssue = "The site would not issue a token.";
inline constexpr std::string_view kNoTokenSent = "The site did not send a token.";

// The account answer: the HTTP status (0 when no token is stored and nothing was asked) and the
// parsed JSON body (null when the answer was not JSON). No status is a failure.
struct AccountAnswer {
    long status = 0;
    nlohmann::json body;
};

// {"status", "body"}.
nlohmann::json to_json(const AccountAnswer& answer);

// accountSite when it is a text, trimmed of white space and trailing "/", else kSuiteSite.
std::string configured_site();

// Whether a resolved site may be sent to: "https://..." or "http://" followed by exactly
// localhost, 127.0.0.1 or [::1], optionally ":" and a port, and nothing else.
bool site_is_accepted(std::string_view site);

// The configured site when accepted, else kNotSecure.
Result<std::string> account_site();

// POSTs {code, verifier} to "/api/token/" and keeps the answer's token (token::store_token).
// Failures: the site's "error" text or kWouldNotIssue when refused, kNoTokenSent when the answer
// has no token, the network texts, the token store's texts. A failure changes nothing.
Status account_exchange(std::string_view code, std::string_view verifier);

// GET "/api/whoami/" with the bearer token. Without a token: status 0, nothing sent. A 401 forgets
// the account (the token, accountState, accountCache, accountName) before answering.
Result<AccountAnswer> account_whoami();

// GET "/api/destinations/" with the bearer token. Without a token: status 0, nothing sent.
Result<AccountAnswer> account_destinations();

// Tells the site (POST "/api/sign-out/", 4 s, outcome ignored) when a token is stored and the site
// is accepted, then forgets the account whatever happened. Fails only with the forget's text.
Status account_sign_out();

// Whether a non-empty device token is stored (false also when the file cannot be read).
bool account_signed_in();

} // namespace elvo::account
