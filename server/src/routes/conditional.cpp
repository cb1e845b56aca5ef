#include "routes/conditional.hpp"

#include "util/text.hpp"

namespace track {

bool etag_matches(const std::string& header, const std::string& etag) {
    std::string_view rest = header;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        std::string tag = trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (tag == "*") return true;
        if (tag.rfind("W/", 0) == 0) tag.erase(0, 2); // weak comparison, as for GET
        if (tag == etag) return true;
    }
    return false;
}

Response conditional_json(const Exchange& ex, const std::string& etag,
                          const std::function<nlohmann::json()>& make) {
    if (etag.empty()) return json_response(ex.req, http::status::ok, make());
    Response res;
    if (etag_matches(ex.header(http::field::if_none_match), etag)) {
        res = empty_response(ex.req, http::status::not_modified);
    } else {
        res = json_response(ex.req, http::status::ok, make());
    }
    res.set(http::field::etag, etag);
    // Browsers keep the list and ask again every time, so their cache revalidates like the host.
    res.set(http::field::cache_control, "private, no-cache");
    return res;
}

} // namespace track
