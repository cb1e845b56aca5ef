#pragma once
// Helpers of the server's own HTML pages: form posts, their CSRF check, cookies, safe targets.

#include "http/message.hpp"

#include <map>
#include <string>

namespace track {

std::map<std::string, std::string> form_fields(const Exchange& ex);
// True when the form's csrfmiddlewaretoken equals `expected` and the post came from this server.
bool form_csrf_ok(const Exchange& ex, const std::map<std::string, std::string>& form,
                  const std::string& expected);
Response csrf_failure(const Request& req);
// A local path to go to after a page; anything else (other sites, "//host") gives `fallback`.
std::string safe_next(const std::string& next, const std::string& fallback = "/track/");
// A cookie for the whole site; Secure when the request is served under an https origin.
std::string cookie(const Exchange& ex, const std::string& name, const std::string& value,
                   int max_age_seconds, bool http_only);
std::string hidden(const std::string& name, const std::string& value);

} // namespace track
