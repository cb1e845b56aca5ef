// The account site: a person allows a device in the browser, the device trades the code and its
// proof key for a device token, and later asks who it is, where it may go, and signs out.

#include "app.hpp"
#include "routes/auth.hpp"
#include "routes/forms.hpp"
#include "routes/loopback.hpp"
#include "services/errors.hpp"
#include "services/ids.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace track {

namespace {
using http::verb;
using nlohmann::json;

// The first two travel in the redirect's query as the error text, so they are URL-encoded there;
// the other two go out as JSON bodies.
constexpr const char* kDeclined = "You did not allow the sign-in.";
constexpr const char* kBadRequest = "The sign-in request was not valid. Start the sign-in again.";
constexpr const char* kSendCode = "Send the code and its verifier.";
constexpr const char* kJsonOnly = "Send the code and its verifier as application/json.";

// The five values make the round trip through the consent page as hidden fields, so the GET and
// the POST read the same set and neither handler stores a pending request.
struct AuthorizeRequest {
    std::string redirect, device, app, challenge, state;
};

// Takes the query of the GET or the form of the POST. An absent field becomes an empty string,
// which the handlers' checks then refuse. The redirect, challenge and state stay untrimmed because
// they are checked or echoed exactly as sent.
AuthorizeRequest read_request(const std::map<std::string, std::string>& m) {
    const auto get = [&](const char* k) {
        const auto it = m.find(k);
        return it == m.end() ? std::string() : it->second;
    };
    AuthorizeRequest r{get("redirect"), trim(get("device")), trim(get("app")), get("challenge"),
                       get("state")};
    // Both are shown on the consent and account pages and kept with the device: plain short
    // names only.
    const auto plain = [](const std::string& t) {
        return !t.empty() && code_points(t) <= 100 && !has_control_chars(t);
    };
    if (!plain(r.device)) r.device = "A device";
    // "page" doubles as the marker the POST handler tests to leave the app out of the device's
    // name.
    if (!plain(r.app)) r.app = "page";
    return r;
}

// Adds "?" without looking for an existing query, so call it only after loopback_redirect has
// accepted the redirect. The caller encodes the values in `query`; the state is encoded here. A
// redirect ending in "/cb" with "code=abc" and state "s1" ends in "/cb?code=abc&state=s1".
std::string back_to(const AuthorizeRequest& r, const std::string& query) {
    return r.redirect + "?" + query + "&state=" + url_encode(r.state);
}

// Answers with a page instead of a redirect, because the redirect itself is what failed the check.
Response invalid_link(const Request& req) {
    return html_response(req, http::status::bad_request,
                         html_page("Sign-in link not valid",
                                   "<h1>This sign-in link is not valid</h1><p>Go back to the app "
                                   "and start the sign-in again.</p>"));
}

// Reads who.session without testing it, so the caller must have made sure there is a browser
// session.
Response consent_page(const Exchange& ex, const Who& who, const AuthorizeRequest& r) {
    const Account& a = who.caller.account;
    std::string fields = hidden("csrfmiddlewaretoken", who.session->csrf) +
                         hidden("redirect", r.redirect) + hidden("device", r.device) +
                         hidden("app", r.app) + hidden("challenge", r.challenge) +
                         hidden("state", r.state);
    const std::string body =
        "<h1>Allow " + html_escape(r.device) + "?</h1><p>" + html_escape(r.device) +
        " wants to use your ElvoOffice account <strong>" + html_escape(a.name) +
        "</strong>. It will be able to read and change your boards.</p>"
        "<form method=\"post\" action=\"/account/authorize/\">" +
        fields +
        "<button type=\"submit\" name=\"decision\" value=\"allow\">Allow</button> "
        "<button class=\"quiet\" type=\"submit\" name=\"decision\" value=\"deny\">Deny</button>"
        "</form>";
    return html_response(ex.req, http::status::ok, html_page("Allow " + r.device, body));
}

// Looks at the device token alone, not at the session cookie, so the routes built on it need no
// CSRF check.
Account bearer_account(Services& s, const Exchange& ex) {
    const auto account = s.accounts.token_account(bearer(ex));
    if (!account) throw ApiError(401, {{"error", "This device is not signed in."}});
    return *account;
}
} // namespace

void add_account_site(Router& r, Services& s) {
    r.add(verb::get, "/account/authorize/", [&s](Exchange& ex) {
        const auto req = read_request(ex.query);
        // The redirect is checked first because the later errors are sent to it.
        if (!loopback_redirect(req.redirect)) return invalid_link(ex.req);
        // Checked before the sign-in, so a broken request goes back to the device without making
        // the person log in first.
        if (!valid_challenge(req.challenge) || req.state.empty())
            return redirect(ex.req, back_to(req, "error=" + url_encode(kBadRequest)),
                            http::status::found);
        const auto who = identify(s.accounts, ex);
        // A caller known by a device token has no session and is sent to log in too: consent needs
        // a browser session. The target keeps its query, so the request's values survive in
        // `next`.
        if (!who || !who->session)
            return redirect(ex.req, "/login/?next=" + url_encode(std::string(ex.req.target())),
                            http::status::found);
        return consent_page(ex, *who, req);
    });
    r.add(verb::post, "/account/authorize/", [&s](Exchange& ex) {
        const auto form = form_fields(ex);
        const auto req = read_request(form);
        // The fields come back from the browser and may differ from those the GET accepted, so the
        // redirect is checked again here and the challenge and state further down.
        if (!loopback_redirect(req.redirect)) return invalid_link(ex.req);
        const auto who = identify(s.accounts, ex);
        if (!who || !who->session) return redirect(ex.req, "/login/");
        // Comes before the decision is read, so a form posted by another site can neither allow
        // nor deny.
        if (!form_csrf_ok(ex, form, who->session->csrf)) return csrf_failure(ex.req);
        const auto decision = form.find("decision");
        // Anything but exactly "allow", a missing decision included, counts as a refusal.
        if (decision == form.end() || decision->second != "allow")
            return redirect(ex.req, back_to(req, "error=" + url_encode(kDeclined)),
                            http::status::found);
        if (!valid_challenge(req.challenge) || req.state.empty())
            return redirect(ex.req, back_to(req, "error=" + url_encode(kBadRequest)),
                            http::status::found);
        // Device "Laptop" with app "Desk" is kept as "Laptop (Desk)"; with app "page" it stays
        // "Laptop".
        const std::string device = req.device + (req.app == "page" ? "" : " (" + req.app + ")");
        // The code is issued together with the challenge and the redirect. Only this code passes
        // through the browser's address; the token is handed out in the body of /api/token/.
        const std::string code =
            s.accounts.issue_code(who->caller.account.id, req.challenge, req.redirect, device);
        return redirect(ex.req, back_to(req, "code=" + url_encode(code)), http::status::found);
    });
    // Needs no session or device token: the code and its verifier are the credentials.
    r.add(verb::post, "/api/token/", [&s](Exchange& ex) {
        // Only JSON, which a page elsewhere cannot post without this server's consent first.
        if (!ex.json_type()) throw ApiError(415, {{"error", kJsonOnly}});
        json body;
        if (parse_json(ex.req.body(), body) == JsonFault::too_deep)
            throw ApiError(400, {{"error", kJsonTooDeep}});
        // is_object has to come first, since value() throws on anything else. A missing key reads
        // as null, which is not a string, so it gets the same 400 as a wrong type, and the two get
        // calls below cannot meet another type.
        if (!body.is_object() || !body.value("code", json()).is_string() ||
            !body.value("verifier", json()).is_string())
            throw ApiError(400, {{"error", kSendCode}});
        const std::string token = s.accounts.exchange_code(body["code"].get<std::string>(),
                                                           body["verifier"].get<std::string>());
        return json_response(ex.req, http::status::ok, {{"token", token}, {"tokenType", "Bearer"}});
    });
    r.add(verb::get, "/api/whoami/", [&s](Exchange& ex) {
        const Account a = bearer_account(s, ex);
        return json_response(ex.req, http::status::ok,
                             {{"accountId", id_text(a.id)},
                              {"username", a.name},
                              {"name", a.display_name},
                              {"email", a.email}});
    });
    r.add(verb::get, "/api/destinations/", [&s](Exchange& ex) {
        // Called only for its 401; the account itself is not needed.
        bearer_account(s, ex);
        const std::string& base = ex.origin; // https behind a proxy that has a public origin
        return json_response(
            ex.req, http::status::ok,
            {{"destinations",
              json::array({{{"app", "track"}, {"name", "Track"}, {"url", base + "/track/"}}})}});
    });
    r.add(verb::post, "/api/sign-out/", [&s](Exchange& ex) {
        // Turns an unknown token into a 401 before anything is revoked. The token is then read
        // again, because revoking takes the token and not the account.
        bearer_account(s, ex);
        s.accounts.revoke_token(bearer(ex));
        return empty_response(ex.req, http::status::no_content);
    });
}

} // namespace track
