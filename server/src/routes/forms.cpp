/*
 * Supplies the form pages with parsing, the CSRF check, cookies and hidden fields. A page writes
 * the session's token with hidden, and the post handler reads it back with form_fields and passes
 * both to form_csrf_ok before acting.
 */
#include "routes/forms.hpp"

#include "routes/auth.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

namespace track {

std::map<std::string, std::string> form_fields(const Exchange& ex) {
    return parse_form(ex.req.body());
}

// An empty `expected` fails outright, so an empty field can never match a missing token.
bool form_csrf_ok(const Exchange& ex, const std::map<std::string, std::string>& form,
                  const std::string& expected) {
    const auto it = form.find("csrfmiddlewaretoken");
    return same_origin(ex) && !expected.empty() && it != form.end() &&
           same_secret(it->second, expected);
}

Response csrf_failure(const Request& req) {
    return html_response(req, http::status::forbidden,
                         html_page("Forbidden", "<h1>Forbidden</h1><p>CSRF verification failed. "
                                                "Request aborted. Reload the page and try "
                                                "again.</p>"));
}

std::string safe_next(const std::string& next, const std::string& fallback) {
    // Browsers read "/\" like "//", as the start of another host, so backslashes are refused
    // anywhere. "/track/" passes; "track/" and "//host" give the fallback.
    if (next.empty() || next[0] != '/' ||
        (next.size() > 1 && (next[1] == '/' || next[1] == '\\')) ||
        next.find('\\') != std::string::npos || has_control_chars(next))
        return fallback;
    return next;
}

// The name and value are written as they are, so they must not contain ";". A max age of 0 makes
// the browser drop the cookie.
std::string cookie(const Exchange& ex, const std::string& name, const std::string& value,
                   int max_age_seconds, bool http_only) {
    return name + "=" + value + "; Path=/; Max-Age=" + std::to_string(max_age_seconds) +
           "; SameSite=Lax" + (http_only ? "; HttpOnly" : "") +
           (ex.origin.starts_with("https://") ? "; Secure" : "");
}

std::string hidden(const std::string& name, const std::string& value) {
    return "<input type=\"hidden\" name=\"" + html_escape(name) + "\" value=\"" +
           html_escape(value) + "\">";
}

} // namespace track
