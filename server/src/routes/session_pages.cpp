// The web build's own pages: sign in, the account page, sign out.

#include "app.hpp"
#include "routes/auth.hpp"
#include "routes/forms.hpp"
#include "services/errors.hpp"
#include "services/ids.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

namespace track {

namespace {
using http::verb;

// Both cookies set at sign-in get this lifetime, so they run out together. A kSessionDays of 30
// would give 30 * 86400 = 2592000 seconds; the product has to fit an int, which holds up to 24855
// days.
constexpr int kSessionSeconds = Accounts::kSessionDays * 86400;
// One text for any failed sign-in, so the page does not tell whether the name or the password was
// wrong.
constexpr const char* kWrongPassword =
    "Your user name and password did not match. Please try again.";
constexpr const char* kEverywhere = "Sign out everywhere";

// The count decides the plural: 1 gives "Try again in 1 second." and 30 gives "Try again in 30
// seconds."
std::string too_many_attempts(long long seconds) {
    return "Too many failed sign-ins. Try again in " + std::to_string(seconds) +
           (seconds == 1 ? " second." : " seconds.");
}

std::string login_form(const std::string& next, const std::string& csrf, const std::string& error,
                       bool open_signup) {
    std::string body = "<h1>Sign in to ElvoOffice</h1>";
    if (!error.empty()) body += "<p class=\"error\" role=\"alert\">" + html_escape(error) + "</p>";
    body += "<form method=\"post\" action=\"/login/\">" + hidden("csrfmiddlewaretoken", csrf) +
            hidden("next", next) +
            "<label for=\"username\">User name</label>"
            "<input type=\"text\" id=\"username\" name=\"username\" autocomplete=\"username\" "
            "autofocus required>"
            "<label for=\"password\">Password</label>"
            "<input type=\"password\" id=\"password\" name=\"password\" "
            "autocomplete=\"current-password\" required>"
            "<button type=\"submit\">Sign in</button></form>";
    // The link appears only with open sign-up, the same condition under which the /signup/ routes
    // are registered. `next` is encoded twice over: url_encode keeps an "&" inside it from
    // starting a new query parameter, then html_escape makes the result fit the attribute.
    if (open_signup)
        body += "<p>New here? <a href=\"/signup/?next=" + html_escape(url_encode(next)) +
                "\">Create an account</a></p>";
    return html_page("Sign in", body);
}

// The anonymous CSRF cookie that protects the sign-in form itself.
std::string login_csrf(const Exchange& ex, Response& res) {
    // A token the browser already holds is reused, so a sign-in form open in another tab stays
    // valid. An empty cookie counts as missing, and a new token is then both set on `res` and
    // returned for the form; the two must match when the form is posted.
    const auto it = ex.cookies.find(kCsrfCookie);
    if (it != ex.cookies.end() && !it->second.empty()) return it->second;
    const std::string fresh = random_token();
    res.insert(http::field::set_cookie, cookie(ex, kCsrfCookie, fresh, kSessionSeconds, false));
    return fresh;
}

// The order matters. The response has to exist before login_csrf, which may add a cookie to it,
// and the token has to be known before the form is built. prepare_payload comes last because the
// body was empty until then and Content-Length must fit the finished page.
Response show_login(const Exchange& ex, const SiteOptions& site, const std::string& next,
                    const std::string& error, http::status status) {
    Response res = html_response(ex.req, status, "");
    const std::string csrf = login_csrf(ex, res);
    res.body() = login_form(next, csrf, error, site.open_signup);
    res.prepare_payload();
    return res;
}

// Builds the empty form and the one shown again after a refusal. `typed` refills the user name,
// display name and email; the two passwords are left out, so they are not sent back in the page
// and must be typed again.
std::string signup_form(const std::string& next, const std::string& csrf,
                        const std::map<std::string, std::string>& typed, const std::string& error) {
    // Looks up with find because `typed` is const and may be empty, as on the first visit. The
    // value goes inside a quoted attribute, so it is escaped here for all three fields.
    const auto kept = [&](const char* key) {
        const auto it = typed.find(key);
        return html_escape(it == typed.end() ? std::string() : it->second);
    };
    std::string body = "<h1>Create your ElvoOffice account</h1>";
    if (!error.empty()) body += "<p class=\"error\" role=\"alert\">" + html_escape(error) + "</p>";
    body += "<form method=\"post\" action=\"/signup/\">" + hidden("csrfmiddlewaretoken", csrf) +
            hidden("next", next) +
            "<label for=\"username\">User name</label>"
            "<input type=\"text\" id=\"username\" name=\"username\" autocomplete=\"username\" "
            "autofocus required value=\"" +
            kept("username") +
            "\"><label for=\"display_name\">Display name <small>(optional)</small></label>"
            "<input type=\"text\" id=\"display_name\" name=\"display_name\" autocomplete=\"name\" "
            "value=\"" +
            kept("display_name") +
            "\"><label for=\"email\">Email <small>(optional)</small></label>"
            "<input type=\"email\" id=\"email\" name=\"email\" autocomplete=\"email\" value=\"" +
            kept("email") +
            "\"><label for=\"password\">Password</label>"
            "<input type=\"password\" id=\"password\" name=\"password\" "
            "autocomplete=\"new-password\" required>"
            "<label for=\"password_again\">Password again</label>"
            "<input type=\"password\" id=\"password_again\" name=\"password_again\" "
            "autocomplete=\"new-password\" required>"
            "<button type=\"submit\">Create account</button></form>"
            "<p>Already have an account? <a href=\"/login/?next=" +
            html_escape(url_encode(next)) + "\">Sign in</a></p>";
    return html_page("Create an account", body);
}

// Works in the same order as show_login, and uses the same anonymous CSRF cookie. The status is
// 200 even when `error` is set.
Response show_signup(const Exchange& ex, const std::string& next,
                     const std::map<std::string, std::string>& typed, const std::string& error) {
    Response res = html_response(ex.req, http::status::ok, "");
    const std::string csrf = login_csrf(ex, res);
    res.body() = signup_form(next, csrf, typed, error);
    res.prepare_payload();
    return res;
}

// Starts a browser session for the account and goes on to `next`.
Response signed_in(Services& s, const Exchange& ex, Id account_id, const std::string& next) {
    // The new session supplies both secrets: the token that identifies the browser and the CSRF
    // value its forms must repeat. The second cookie replaces the anonymous one under the same
    // name, so forms loaded before the sign-in no longer match.
    const auto fresh = s.accounts.start_session(account_id);
    Response res = redirect(ex.req, next, http::status::found);
    // insert adds a further Set-Cookie header; set would replace the one before, and one of the
    // two cookies would be lost.
    res.insert(http::field::set_cookie,
               cookie(ex, kSessionCookie, fresh.token, kSessionSeconds, true));
    // A new CSRF secret with every sign-in; the page reads it from this cookie.
    res.insert(http::field::set_cookie,
               cookie(ex, kCsrfCookie, fresh.csrf, kSessionSeconds, false));
    return res;
}

// A missing parameter and an empty one look the same to the caller: both give an empty string.
std::string query(const Exchange& ex, const char* key) {
    const auto it = ex.query.find(key);
    return it == ex.query.end() ? std::string() : it->second;
}

std::string field(const std::map<std::string, std::string>& form, const char* key) {
    const auto it = form.find(key);
    return it == form.end() ? std::string() : it->second;
}

// Needs a `who` that carries a session, since it reads who.session without a check; session_who
// ensures that. Each form on the page repeats the session's CSRF value, which the routes compare
// before they change anything.
Response account_page(Services& s, const Exchange& ex, const Who& who) {
    const Account& a = who.caller.account;
    const std::string csrf = who.session->csrf;
    std::string body = "<h1>Your ElvoOffice account</h1><p>Signed in as <strong>" +
                       html_escape(a.display_name.empty() ? a.name : a.display_name) +
                       "</strong> (" + html_escape(a.name) + ")</p>";
    if (!a.email.empty()) body += "<p>Email: " + html_escape(a.email) + "</p>";
    body += "<p><a href=\"/track/\">Open Track</a></p><h2>Devices</h2>";
    const auto devices = s.accounts.devices(a.id);
    if (devices.empty()) body += "<p>No device is signed in.</p>";
    body += "<ul>";
    // Each device gets its own small form, because removal is a POST with the device id in the
    // path. The first ten characters of created_at are the date when it is written like
    // 2024-05-01T09:30:00; a shorter text is shown whole.
    for (const auto& d : devices)
        body += "<li>" + html_escape(d.device) + " <small>since " +
                html_escape(d.created_at.substr(0, 10)) +
                "</small> <form class=\"inline\" method=\"post\" action=\"/account/devices/" +
                id_text(d.id) + "/remove/\">" + hidden("csrfmiddlewaretoken", csrf) +
                "<button class=\"quiet\" type=\"submit\">Remove</button></form></li>";
    body += "</ul><form method=\"post\" action=\"/logout/\">" +
            hidden("csrfmiddlewaretoken", csrf) + hidden("next", "/login/") +
            "<button type=\"submit\">Sign out</button></form>"
            "<form method=\"post\" action=\"/account/sign-out-everywhere/\">" +
            hidden("csrfmiddlewaretoken", csrf) +
            "<p>Ends every browser session and removes every device, this one included.</p>"
            "<button class=\"quiet\" type=\"submit\">" +
            kEverywhere + "</button></form>";
    return html_response(ex.req, http::status::ok, html_page("Account", body));
}

// Sends the browser on with its session and CSRF cookies taken away.
Response signed_out(const Exchange& ex, const std::string& next) {
    Response res = redirect(ex.req, next);
    // An empty value with a lifetime of 0 makes the browser drop the cookie. Names and flags are
    // the same as in signed_in, so these replace the cookies set there.
    res.insert(http::field::set_cookie, cookie(ex, kSessionCookie, "", 0, true));
    res.insert(http::field::set_cookie, cookie(ex, kCsrfCookie, "", 0, false));
    return res;
}

// Gives a result only when the request has a browser session, so the routes below may use
// who->session once they have checked `who`. A caller identified in another way counts as signed
// out on these pages.
std::optional<Who> session_who(Services& s, const Exchange& ex) {
    auto who = identify(s.accounts, ex);
    if (who && !who->session) return std::nullopt; // pages belong to browser sessions
    return who;
}

// The handlers keep a reference to `s`, so the services must outlive the router.
void add_signup(Router& r, Services& s) {
    r.add(verb::get, "/signup/", [&s](Exchange& ex) {
        const std::string next = safe_next(query(ex, "next"));
        if (session_who(s, ex)) return redirect(ex.req, next, http::status::found);
        return show_signup(ex, next, {}, "");
    });
    r.add(verb::post, "/signup/", [&s](Exchange& ex) {
        const auto form = form_fields(ex);
        // The CSRF check runs before any field is used. No session exists yet, so the form's token
        // is compared with the anonymous cookie that login_csrf set.
        const auto csrf = ex.cookies.find(kCsrfCookie);
        if (!form_csrf_ok(ex, form, csrf == ex.cookies.end() ? "" : csrf->second))
            return csrf_failure(ex.req);
        const std::string next = safe_next(field(form, "next"));
        const std::string password = field(form, "password");
        // Compared before create, so a mistyped password leaves no account behind. The whole form
        // is passed back, but signup_form shows just the three fields it refills.
        if (password != field(form, "password_again"))
            return show_signup(ex, next, form, "The two passwords do not match.");
        // create reports a refusal by throwing ApiError. It is caught here so that the visitor
        // sees the form again with the reason and the typed values, rather than an error answer.
        try {
            const Account a = s.accounts.create(field(form, "username"), password,
                                                field(form, "email"), field(form, "display_name"));
            return signed_in(s, ex, a.id, next);
        } catch (const ApiError& e) {
            return show_signup(ex, next, form, sentences(e));
        }
    });
}

} // namespace

// The handlers hold `s` and, for sign-in, `site` by reference, so both must outlive the router.
// Without open sign-up the /signup/ paths are not registered at all.
void add_session_pages(Router& r, Services& s, const SiteOptions& site) {
    if (site.open_signup) add_signup(r, s);
    r.add(verb::get, "/login/", [&s, &site](Exchange& ex) {
        const std::string next = safe_next(query(ex, "next"));
        // Someone already signed in skips the form and goes straight to `next`.
        if (session_who(s, ex)) return redirect(ex.req, next, http::status::found);
        return show_login(ex, site, next, "", http::status::ok);
    });
    r.add(verb::post, "/login/", [&s, &site](Exchange& ex) {
        const auto form = form_fields(ex);
        const auto csrf = ex.cookies.find(kCsrfCookie);
        if (!form_csrf_ok(ex, form, csrf == ex.cookies.end() ? "" : csrf->second))
            return csrf_failure(ex.req);
        const std::string next = safe_next(field(form, "next"));
        // Three outcomes, tested in this order: a wait, no account, success. A wait of 30 gives
        // status 429, "Try again in 30 seconds." on the page and Retry-After: 30. The wait comes
        // first so that a blocked visitor is not told the password was wrong.
        const auto tried =
            s.accounts.sign_in(field(form, "username"), field(form, "password"), ex.client);
        if (tried.wait_seconds > 0) {
            Response res = show_login(ex, site, next, too_many_attempts(tried.wait_seconds),
                                      http::status::too_many_requests);
            res.set(http::field::retry_after, std::to_string(tried.wait_seconds));
            return res;
        }
        if (!tried.account) return show_login(ex, site, next, kWrongPassword, http::status::ok);
        return signed_in(s, ex, tried.account->id, next);
    });
    // A plain link does not end the session, as any page could cause such a request. It leads to
    // the account page, where the button posts the form.
    r.add(verb::get, "/logout/",
          [](Exchange& ex) { return redirect(ex.req, "/account/", http::status::found); });
    r.add(verb::post, "/logout/", [&s](Exchange& ex) {
        const auto form = form_fields(ex);
        const std::string next = safe_next(field(form, "next"), "/login/");
        const auto who = session_who(s, ex);
        // With no session there is nothing to end, so this goes on without a CSRF check. A second
        // click on "Sign out" therefore just lands on `next`.
        if (!who) return redirect(ex.req, next);
        if (!form_csrf_ok(ex, form, who->session->csrf)) return csrf_failure(ex.req);
        // The session is ended on the server before the cookies are cleared, so a copy of the
        // token kept elsewhere stops working too. `at` throws if the cookie is missing; the line
        // relies on a browser session coming with one.
        s.accounts.end_session(ex.cookies.at(kSessionCookie));
        return signed_out(ex, next);
    });
    r.add(verb::get, "/account/", [&s](Exchange& ex) {
        const auto who = session_who(s, ex);
        // The encoded value is /account/, so the visitor returns here after signing in.
        if (!who) return redirect(ex.req, "/login/?next=%2Faccount%2F", http::status::found);
        return account_page(s, ex, *who);
    });
    r.add(verb::post, "/account/sign-out-everywhere/", [&s](Exchange& ex) {
        const auto who = session_who(s, ex);
        if (!who) return redirect(ex.req, "/login/?next=%2Faccount%2F");
        if (!form_csrf_ok(ex, form_fields(ex), who->session->csrf)) return csrf_failure(ex.req);
        // Takes the account rather than the cookie, since it reaches beyond this browser. This
        // browser's session ends as well, hence signed_out and the way to the sign-in page.
        s.accounts.end_everywhere(who->caller.account.id);
        return signed_out(ex, "/login/");
    });
    r.add(verb::post, "/account/devices/{}/remove/", [&s](Exchange& ex) {
        const auto who = session_who(s, ex);
        if (!who) return redirect(ex.req, "/login/?next=%2Faccount%2F");
        if (!form_csrf_ok(ex, form_fields(ex), who->session->csrf)) return csrf_failure(ex.req);
        // The id in the path comes from the browser, so the account id goes with it. A text that
        // is no id removes nothing, and the visitor is back on the account page either way.
        if (const auto id = parse_id(ex.params[0]))
            s.accounts.remove_device(who->caller.account.id, *id);
        return redirect(ex.req, "/account/");
    });
}

} // namespace track
