#pragma once
// Where the server is reached: the loopback names always, and for a team's server the public
// origin people reach it at through a proxy; and which proxies' forwarded headers it believes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace track {

struct SiteOptions {
    std::string public_origin; // "https://team.example" (no default port), or empty
    std::vector<std::string> trusted_proxies;
    bool open_signup = false;
};

// The origin named by --public-origin, normalised ("https://Team.Example:443/" gives
// "https://team.example"); none unless it is http(s)://host[:port] with nothing after.
std::optional<std::string> public_origin(std::string_view text);

// The origin a request with this Host header is served under: the public origin when the Host
// names it, "http://" and the Host for a loopback name, else none (the request is refused, so a
// page elsewhere that rebinds its own name to this machine gets nothing).
std::optional<std::string> served_origin(const SiteOptions& site, const std::string& host);

// The address the request came from: the connection's peer, or, when the peer is a trusted
// proxy, the nearest address in X-Forwarded-For that is not itself a trusted proxy.
std::string client_address(const SiteOptions& site, const std::string& peer,
                           const std::string& forwarded_for);

} // namespace track
