#pragma once
// The checks track_request makes before anything is sent: path, method, entity tag, API base.

#include "elvo/result.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace elvo::host {

inline constexpr std::string_view PATH_REFUSED =
    "ElvoTrack refused an API path outside its own service";
inline constexpr std::string_view METHOD_INVALID = "ElvoTrack refused an invalid HTTP method";
inline constexpr std::string_view METHOD_NOT_SENT =
    "ElvoTrack only sends GET, POST, PATCH, and DELETE requests";
inline constexpr std::string_view ETAG_REFUSED = "ElvoTrack refused an invalid entity tag";
inline constexpr std::string_view API_BASE_REFUSED =
    "ElvoTrack's API address must use HTTPS or a local development address";

// Used when the settings file names no API base.
inline constexpr std::string_view DEFAULT_API_BASE = "https://track.elvooffice.com/api";

// The path stays under "track/" with no traversal, backslash, scheme or control character, also
// after up to three percent-decodings (so a twice-encoded ".." is caught).
bool api_path_allowed(std::string_view path);

// A valid HTTP method token (RFC 9110 tchar).
bool is_method_token(std::string_view method);

// The failure text for `method`, or nothing when it may be sent.
std::optional<std::string_view> method_refusal(std::string_view method);

// An If-None-Match value the host will send: "W/"-optional quoted tag of 2-200 visible bytes.
bool is_valid_entity_tag(std::string_view tag);

// An answer's ETag header value when it is made of visible ASCII, else nothing.
std::optional<std::string> visible_etag(std::string_view header_value);

// The setting `trackApiBase` (any JSON, or null when absent) resolved to a base without trailing
// slashes, or the refusal text. Plain http only to a host that is exactly 127.0.0.1 or localhost,
// with a port.
Result<std::string> resolve_api_base(const nlohmann::json& setting);

// base + "/" + path, checked to keep the base's origin and its "/track/" prefix.
Result<std::string> api_url(std::string_view base, std::string_view path);

} // namespace elvo::host
