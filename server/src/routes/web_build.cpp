// The page itself under /track/: its embedded files, and the page's front document for every
// address the page routes by itself ("b/...", "settings").

#include "app.hpp"
#include "routes/conditional.hpp"
#include "util/text.hpp"

#include <elvo/page_files.hpp>

namespace track {

namespace {
constexpr const char* kPagePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; object-src 'none'; "
    "base-uri 'self'; form-action 'self'; frame-ancestors 'none'";

bool has_dot_segment(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto seg = path.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                            : slash - start);
        if (seg == "." || seg == "..") return true;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return false;
}

constexpr std::size_t kNameDigits = 12;

// The front document answers every route address ("b/7/work"), so its relative references must
// resolve against the page's own folder rather than the route's.
void anchor_front_document(std::string& html) {
    const auto head = html.find("<head>");
    if (head != std::string::npos) html.insert(head + 6, "<base href=\"/track/\">");
}
} // namespace

bool content_named(std::string_view path, std::string_view etag) {
    const auto name =
        path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    const auto ext = name.rfind('.');
    if (ext == std::string_view::npos || ext == 0) return false;
    const auto digits = name.rfind('.', ext - 1);
    if (digits == std::string_view::npos || ext - digits - 1 != kNameDigits) return false;
    // The entity tag is the quoted hex digest of the content.
    return etag.size() > kNameDigits + 1 &&
           name.substr(digits + 1, kNameDigits) == etag.substr(1, kNameDigits);
}

namespace {
Response web_build_answer(const Exchange& ex) {
    const auto method = ex.req.method();
    if (method != http::verb::get && method != http::verb::head)
        return json_response(ex.req, http::status::method_not_allowed,
                             {{"detail", "Method not allowed."}});
    const auto decoded =
        elvo::text::percent_decode(std::string_view(ex.path).substr(7), elvo::text::Plus::literal);
    if (!decoded || has_dot_segment(*decoded)) return html_not_found(ex.req);
    std::string rel = *decoded;
    auto file = rel.empty() ? std::nullopt : elvo::find_page_file(rel);
    if (!file) {
        // A file name that is not there is missing; any other address is one of the page's routes.
        const auto last = rel.substr(rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/') + 1);
        if (last.find('.') != std::string::npos) return html_not_found(ex.req);
        file = elvo::find_page_file("index.html");
        if (!file) return html_not_found(ex.req);
    }
    if (file->path == "index.html") anchor_front_document(file->bytes);
    Response res{http::status::ok, ex.req.version()};
    res.keep_alive(ex.req.keep_alive());
    res.set(http::field::etag, file->etag);
    // A name that carries its content's digest never changes meaning, so browsers keep it for good;
    // everything else is revalidated: a new release shows at the next load, an unchanged file
    // costs a 304.
    res.set(http::field::cache_control, content_named(file->path, file->etag)
                                            ? "public, max-age=31536000, immutable"
                                            : "no-cache");
    res.set(http::field::vary, "Origin");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Content-Security-Policy", kPagePolicy);
    const auto inm = ex.req.find(http::field::if_none_match);
    if (inm != ex.req.end() && etag_matches(std::string(inm->value()), file->etag)) {
        res.result(http::status::not_modified);
        return res;
    }
    res.set(http::field::content_type, file->mime);
    res.body() = std::move(file->bytes);
    res.prepare_payload();
    return res;
}
} // namespace

Response serve_web_build(const Exchange& ex) {
    Response res = web_build_answer(ex);
    // Addresses under /track/ name boards and tasks, so no answer tells other sites them. Not
    // "no-referrer": a browser then sends "Origin: null" with the page's sign-out form, which the
    // CSRF check refuses.
    res.set("Referrer-Policy", "same-origin");
    return res;
}

} // namespace track
