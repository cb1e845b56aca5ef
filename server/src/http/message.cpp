/*
 * Turns an HTTP request into the Exchange that routes read, and builds the responses they send
 * back. make_exchange splits the target and the cookies up front, while headers and the JSON body
 * are read on demand from the request it refers to. The response builders all start from base,
 * which sets the shared headers, then add caching, body and payload length as each needs.
 */
#include "http/message.hpp"

#include "services/errors.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace track {

// A missing header and an empty one both come back as an empty string; of a repeated header, the
// first is taken.
std::string Exchange::header(http::field f) const {
    const auto it = req.find(f);
    return it == req.end() ? std::string() : std::string(it->value());
}

std::string Exchange::header(const char* name) const {
    const auto it = req.find(name);
    return it == req.end() ? std::string() : std::string(it->value());
}

bool Exchange::json_type() const {
    const std::string type = header(http::field::content_type);
    // "Application/JSON; charset=utf-8" is cut at the semicolon, then lowered, and matches.
    // Without a semicolon, find gives npos and substr keeps the whole value.
    return lower_ascii(trim(std::string_view(type).substr(0, type.find(';')))) ==
           "application/json";
}

bool Exchange::unsafe() const {
    const auto m = req.method();
    // Any other method counts as changing something, including one Beast does not recognise.
    return m != http::verb::get && m != http::verb::head && m != http::verb::options;
}

nlohmann::json Exchange::json_body() const {
    nlohmann::json body;
    const auto fault = parse_json(req.body(), body);
    if (fault == JsonFault::too_deep) refuse_detail(400, kJsonTooDeep);
    if (fault == JsonFault::invalid)
        refuse_detail(400, "JSON parse error: the body is not valid JSON.");
    // Valid JSON such as [1] gets past the parse and is refused here, so callers can look up keys
    // directly.
    if (!body.is_object()) refuse_detail(400, "The body must be a JSON object.");
    return body;
}

Exchange make_exchange(const Request& req) {
    const std::string_view target(req.target().data(), req.target().size());
    const auto q = target.find('?');
    // The Exchange keeps a reference to req, so req must outlive it. The first '?' splits the
    // target: "/a?b=1?c" gives path "/a" and query text "b=1?c".
    Exchange ex{req, std::string(target.substr(0, q)), {}, {}, {}, {}, {}};
    if (q != std::string_view::npos) ex.query = parse_form(target.substr(q + 1));
    const std::string cookie_header = ex.header(http::field::cookie);
    std::string_view rest = cookie_header;
    while (!rest.empty()) {
        const auto semi = rest.find(';');
        const auto piece = trim(rest.substr(0, semi));
        rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
        const auto eq = piece.find('=');
        if (eq == std::string::npos) continue;
        // The split is at the first '=', so "a=1; b=x=y" gives a the value 1 and b the value x=y.
        // emplace leaves an existing entry alone, so of two cookies with one name the first wins.
        ex.cookies.emplace(piece.substr(0, eq), piece.substr(eq + 1));
    }
    return ex;
}

namespace {
Response base(const Request& req, http::status status, const char* type) {
    Response res{status, req.version()};
    res.set(http::field::content_type, type);
    res.set(http::field::vary, "Origin");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Referrer-Policy", "same-origin");
    res.keep_alive(req.keep_alive());
    return res;
}
} // namespace

std::string json_text(const nlohmann::json& body) {
    // Invalid UTF-8 in a string is written as the replacement character; the default handler would
    // throw instead.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Response json_text_response(const Request& req, http::status status, std::string text) {
    Response res = base(req, status, "application/json");
    res.set(http::field::cache_control, "no-store");
    res.body() = std::move(text);
    res.prepare_payload();
    return res;
}

Response json_response(const Request& req, http::status status, const nlohmann::json& body) {
    return json_text_response(req, status, json_text(body));
}

Response html_response(const Request& req, http::status status, std::string html) {
    Response res = base(req, status, "text/html; charset=utf-8");
    res.set(http::field::cache_control, "no-store");
    // Server pages carry no script; forms may post here and be redirected to a loopback app.
    res.set("Content-Security-Policy",
            "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; "
            "form-action 'self' http://127.0.0.1:*; frame-ancestors 'none'; base-uri 'none'");
    // Says the same as frame-ancestors 'none', for browsers that do not read that directive.
    res.set("X-Frame-Options", "DENY");
    res.body() = std::move(html);
    res.prepare_payload();
    return res;
}

Response redirect(const Request& req, const std::string& location, http::status status) {
    Response res = base(req, status, "text/plain; charset=utf-8");
    res.set(http::field::cache_control, "no-store");
    res.set(http::field::location, location);
    res.prepare_payload();
    return res;
}

Response html_not_found(const Request& req) {
    return html_response(req, http::status::not_found,
                         "<!doctype html><html><head><title>Not Found</title></head><body>"
                         "<h1>Not Found</h1><p>The requested resource was not found on this "
                         "server.</p></body></html>");
}

Response empty_response(const Request& req, http::status status) {
    Response res = base(req, status, "application/json");
    // base has set a type that a bodiless answer does not need. Content-Length stays unset as
    // well, which suits 204 and 304, statuses that never carry a body.
    res.erase(http::field::content_type);
    res.set(http::field::cache_control, "no-store");
    return res;
}

// Only the title is escaped here, so callers must escape any plain text they put in body. The
// inline style element depends on 'unsafe-inline' in html_response's policy.
std::string html_page(const std::string& title, const std::string& body) {
    return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>" +
           html_escape(title) +
           "</title><style>"
           "body{font-family:system-ui,sans-serif;background:#f6f7f9;color:#16181d;margin:0;"
           "display:flex;justify-content:center;padding:64px 16px}"
           "main{background:#fff;border:1px solid #dde1e8;border-radius:12px;padding:28px 32px;"
           "width:100%;max-width:420px}h1{font-size:20px;margin:0 0 16px}"
           "p{color:#4b5363}label{display:block;margin:12px 0 4px;font-weight:600}"
           "input[type=text],input[type=password]{width:100%;box-sizing:border-box;padding:8px;"
           "border:1px solid #c5cbd6;border-radius:6px;font:inherit}"
           "button{margin-top:16px;padding:8px 16px;border-radius:6px;border:1px solid #2f6fed;"
           "background:#2f6fed;color:#fff;font:inherit;cursor:pointer}"
           "button.quiet{background:#fff;color:#2f6fed}.error{color:#b42318}"
           "ul{padding-left:18px}form.inline{display:inline}"
           "</style></head><body><main>" +
           body + "</main></body></html>";
}

} // namespace track
