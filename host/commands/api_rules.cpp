/*
 * Checks the parts of an API request and builds its address. resolve_api_base turns the setting
 * into a base, and api_url joins base and path and compares the two as curl parses them.
 * api_path_allowed works on the path's text alone and api_url does not call it, so a caller needs
 * both. The method and entity tag checks are independent of these, and no function here keeps
 * state.
 */
#include "api_rules.hpp"

#include "elvo/web_address.hpp"
#include "utf8.hpp"

#include <curl/curl.h>
#include <memory>
#include <vector>

namespace elvo::host {

namespace {

bool entry_allowed(std::string_view entry) {
    // Two dots are refused anywhere, so a name such as "a..b" fails as well as a whole ".."
    // segment.
    if (entry.find("..") != std::string_view::npos) return false;
    if (entry.find('\\') != std::string_view::npos) return false;
    if (entry.find("://") != std::string_view::npos) return false;
    bool clean = true;
    elvo::text::for_each_code_point(entry, [&](char32_t c) {
        if (elvo::text::is_control(c)) clean = false;
    });
    return clean;
}

} // namespace

bool api_path_allowed(std::string_view path) {
    // The prefix is tested on the path as given, not on its decoded forms. The bare "track/"
    // passes.
    if (path.size() < 6 || !path.starts_with("track/")) return false;
    // Each decoding stage is kept and checked, so a forbidden piece is found at whichever stage it
    // appears. "track/%252e%252e/x" becomes "track/%2e%2e/x", then "track/../x", and is refused
    // there.
    std::vector<std::string> entries{std::string(path)};
    for (int round = 0; round < 3; ++round) {
        std::string next =
            elvo::text::percent_decode_lossy(entries.back(), elvo::text::Plus::literal);
        if (next == entries.back()) break;
        entries.push_back(std::move(next));
    }
    for (const auto& e : entries)
        if (!entry_allowed(e)) return false;
    return true;
}

bool is_method_token(std::string_view method) {
    // The loop below would accept an empty method, so it is refused here.
    if (method.empty()) return false;
    static constexpr std::string_view SPECIALS = "!#$%&'*+-.^_`|~";
    for (const char c : method) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && SPECIALS.find(c) == std::string_view::npos) return false;
    }
    return true;
}

std::optional<std::string_view> method_refusal(std::string_view method) {
    // The token check comes first so that malformed text gets its own message. The comparison
    // below is case-sensitive: "get" is a valid token but is not sent.
    if (!is_method_token(method)) return METHOD_INVALID;
    if (method != "GET" && method != "POST" && method != "PATCH" && method != "DELETE")
        return METHOD_NOT_SENT;
    return std::nullopt;
}

bool is_valid_entity_tag(std::string_view tag) {
    if (tag.size() < 2 || tag.size() > 200) return false;
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
    // 0x7E.
    for (const char c : tag)
        if (c < 0x20 || c > 0x7E) return false;
    std::string_view opaque = tag;
    if (opaque.starts_with("W/")) opaque.remove_prefix(2);
    // The length is checked again after the prefix is removed; otherwise the single quote in W/"
    // would count as both the opening and the closing one.
    return opaque.size() >= 2 && opaque.front() == '"' && tag.back() == '"';
}

std::optional<std::string> visible_etag(std::string_view header_value) {
    for (const char c : header_value)
        if (c < 0x20 || c > 0x7E) return std::nullopt;
    return std::string(header_value);
}

Result<std::string> resolve_api_base(const nlohmann::json& setting) {
    // Only a setting that is not a string gets the default; a blank string stays blank.
    std::string base =
        setting.is_string() ? setting.get<std::string>() : std::string(DEFAULT_API_BASE);
    base = std::string(trim_space(base));
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    const bool https = base.size() >= 8 && base.starts_with("https://");
    const auto parsed = web::parse_address(base);
    const bool local = parsed && parsed->scheme == "http" && parsed->port &&
                       (parsed->host == "127.0.0.1" || parsed->host == "localhost");
    if (!https && !local) return fail(std::string(API_BASE_REFUSED));
    return base;
}

namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct UrlParts {
    std::string scheme, host, port, path;
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags) {
    char* out = nullptr;
    if (curl_url_get(url, part, &out, flags) != CURLUE_OK) return std::nullopt;
    std::string value(out);
    // curl allocated this text, so it is copied first and then released with curl's own function.
    curl_free(out);
    return value;
}

std::optional<UrlParts> parse_url(const std::string& text) {
    UrlHandle url(curl_url());
    if (!url) return std::nullopt;
    // Only the two web schemes are URLs here; curl's guessing of a missing scheme is off.
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto scheme = url_part(url.get(), CURLUPART_SCHEME, 0);
    auto host = url_part(url.get(), CURLUPART_HOST, 0);
    // With this flag curl fills in the scheme's usual port. Without it, an address naming no port
    // would have no port part and be refused below.
    auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    auto path = url_part(url.get(), CURLUPART_PATH, 0);
    if (!scheme || !host || !port || !path) return std::nullopt;
    return UrlParts{*scheme, *host, *port, *path};
}

} // namespace

Result<std::string> api_url(std::string_view base, std::string_view path) {
    const std::string url = std::string(base) + "/" + std::string(path);
    const auto base_parts = parse_url(std::string(base));
    const auto url_parts = parse_url(url);
    if (!base_parts || !url_parts) return fail(std::string(PATH_REFUSED));
    // The prefix comes from the base's own path: "/api" gives "/api/track/", and a base without a
    // path, which curl reports as "/", gives "/track/". curl resolves dot segments while parsing,
    // so "/api/track/../x" arrives as "/api/x" and fails.
    std::string prefix = base_parts->path;
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    prefix += "/track/";
    const bool same_origin = base_parts->scheme == url_parts->scheme &&
                             base_parts->host == url_parts->host &&
                             base_parts->port == url_parts->port;
    if (!same_origin || !url_parts->path.starts_with(prefix))
        return fail(std::string(PATH_REFUSED));
    return url;
}

} // namespace elvo::host
