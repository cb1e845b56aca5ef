/*
 * Serves the embedded page files to WebKit under the custom scheme. prepare_page_scheme must run
 * before a view loads the page: it builds the index of known paths and the policy text on a
 * separate thread, then registers serve as the scheme's handler. For each request, serve has
 * resolve_path turn the address into an embedded path, fetches that file and passes it to
 * finish_with, which answers with the bytes and headers. The address tests near the end are plain
 * string checks that do not touch the index.
 */
#include "page_scheme.hpp"

#include "elvo/account.hpp"
#include "elvo/page_files.hpp"
#include "gobject_ptr.hpp"

#include <cstdio>
#include <cstdlib>
#include <libsoup/soup.h>
#include <optional>
#include <pthread.h>
#include <set>
#include <webkit2/webkit2.h>

namespace elvo::host {

namespace {

// What the scheme knows once start-up built it: the embedded paths. Read-only afterwards.
struct PageIndex {
    std::set<std::string> paths;
    std::string csp;
};

// build_index fills this on a thread that is joined before the scheme is registered, so serve can
// read it without a lock.
PageIndex& page_index() {
    static PageIndex index;
    return index;
}

// Thread entry point: success goes back through `out`, a bool owned by the waiting caller. The
// start page must be both listed and readable, or start-up ends.
void* build_index(void* out) {
    auto* ok = static_cast<bool*>(out);
    auto& index = page_index();
    for (auto& p : page_file_paths())
        index.paths.insert(std::move(p));
    index.csp = content_security_policy();
    *ok = index.paths.count("index.html") == 1 && find_page_file("index.html").has_value();
    return nullptr;
}

void finish_with(WebKitURISchemeRequest* request, PageFile file) {
    // The bytes move to a heap string that GBytes frees through the callback, so they outlive this
    // function while WebKit reads the stream without being copied again.
    auto* owned = new std::string(std::move(file.bytes));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
        owned);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    const gint64 size = static_cast<gint64>(g_bytes_get_size(bytes));
    // The stream holds its own reference, so only the local one is dropped here.
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    webkit_uri_scheme_response_set_content_type(response.get(), file.mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", page_index().csp.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The embedded file a path asks for. Unknown paths (the page's own routes among them) answer the
// start page; a file asked for from a deeper path (by a document that was loaded at a route) is
// that file, and an unknown file is not found, so a module or style sheet never gets the start
// page in its place.
std::optional<std::string> resolve_path(std::string path) {
    while (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    const auto& known = page_index().paths;
    if (known.count(path)) return path;
    const auto last = path.rfind('/');
    // Only the last segment is searched for a dot: "v1.2/list" counts as a route and gets the
    // start page, while "v1/list.js" counts as a file.
    const bool names_a_file = path.find('.', last == std::string::npos ? 0 : last) != path.npos;
    if (!names_a_file) return std::string("index.html");
    // Leading segments are dropped one at a time, so the longest known suffix wins:
    // "boards/7/js/app.js" tries "7/js/app.js", then "js/app.js".
    for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (known.count(path.substr(slash + 1))) return path.substr(slash + 1);
    return std::nullopt;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    const char* raw = webkit_uri_scheme_request_get_path(request);
    // A null path becomes an empty one, which resolves to the start page.
    const auto path = resolve_path(raw ? raw : "");
    auto file = path ? find_page_file(*path) : std::nullopt;
    if (!file) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "missing page file");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    finish_with(request, std::move(*file));
}

} // namespace

std::string content_security_policy() {
    return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data:; font-src 'self' data:; connect-src 'self' " +
           std::string(account::kSuiteSite) +
           "; object-src 'none'; base-uri 'self'; form-action 'none'; frame-ancestors 'none'";
}

bool is_page_uri(std::string_view uri) {
    return uri.starts_with(PAGE_ORIGIN) &&
           (uri.size() == PAGE_ORIGIN.size() || uri[PAGE_ORIGIN.size()] == '/');
}

bool is_start_page(std::string_view uri) {
    // Without a '#', find returns npos and the whole address is compared. A query is not stripped,
    // so "index.html?x" is not the start page.
    return uri.substr(0, uri.find('#')) == START_PAGE;
}

void prepare_page_scheme() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
    pthread_t thread;
    bool ok = false;
    const int err = pthread_create(&thread, &attr, build_index, &ok);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        std::exit(101);
    }
    // The thread writes to `ok` on this stack frame, so it must finish before the value is read or
    // the function returns.
    pthread_join(thread, nullptr);
    if (!ok) {
        std::fputs("ElvoTrack: the embedded page files could not be read\n", stderr);
        std::exit(101);
    }

    WebKitWebContext* context = webkit_web_context_get_default();
    // One page that never navigates: no back-forward or resource caches worth their memory.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    const std::string scheme(PAGE_SCHEME);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace elvo::host
