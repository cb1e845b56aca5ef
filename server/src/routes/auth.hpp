#pragma once
// Who is calling: a device token (desktop and agents) or the browser's session cookie, with the
// CSRF check on every unsafe method a cookie authenticates.

#include "http/message.hpp"
#include "services/accounts.hpp"

#include <optional>

namespace track {

inline constexpr const char* kSessionCookie = "sessionid";
inline constexpr const char* kCsrfCookie = "csrftoken";
inline constexpr const char* kCsrfHeader = "X-CSRFToken";
// An agent with a device token names the display name it works under here.
inline constexpr const char* kDisplayNameHeader = "X-Elvo-Display-Name";

struct Who {
    Caller caller;
    std::optional<Session> session; // set when a browser session authenticated the call
};

// The caller, if any credentials were sent; a bad device token is refused with 401.
std::optional<Who> identify(Accounts& accounts, const Exchange& ex);
// As identify, but refuses no credentials with 401 and a failed CSRF check with 403.
Caller require_caller(Accounts& accounts, const Exchange& ex);
// Whether an Origin header, when sent, names the origin this request is served under.
bool same_origin(const Exchange& ex);
// The bearer token of an Authorization header, or empty.
std::string bearer(const Exchange& ex);

} // namespace track
