#include "http/router.hpp"

namespace track {

namespace {
std::vector<std::string> split(std::string_view path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        out.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

bool match(const std::vector<std::string>& pattern, const std::vector<std::string>& path,
           std::vector<std::string>& params) {
    if (pattern.size() != path.size()) return false;
    std::vector<std::string> got;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == "{}") {
            if (path[i].empty()) return false;
            got.push_back(path[i]);
        } else if (pattern[i] != path[i]) {
            return false;
        }
    }
    params = std::move(got);
    return true;
}
} // namespace

void Router::add(http::verb method, std::string pattern, Handler handler) {
    routes_.push_back({method, split(pattern), std::move(handler)});
}

Response Router::dispatch(Exchange& ex) const {
    const auto path = split(ex.path);
    bool path_known = false;
    for (const auto& r : routes_) {
        std::vector<std::string> params;
        if (!match(r.segments, path, params)) continue;
        const auto method = ex.req.method() == http::verb::head ? http::verb::get : ex.req.method();
        if (r.method != method) {
            path_known = true;
            continue;
        }
        ex.params = std::move(params);
        return r.handler(ex);
    }
    if (!path_known) return html_not_found(ex.req);
    return json_response(
        ex.req, http::status::method_not_allowed,
        {{"detail", "Method \"" + std::string(ex.req.method_string()) + "\" not allowed."}});
}

} // namespace track
