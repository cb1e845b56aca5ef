/*
 * Turns configured and received host names into one comparable form and works out who a request
 * came from. public_origin normalises the configured text once; served_origin then cuts the scheme
 * off that result and compares the rest with the lowered Host, so both sides must drop default
 * ports in the same way. client_address trusts the forwarded list only as far as the configured
 * proxies reach. No state is kept between calls.
 */
#include "routes/site.hpp"

#include "util/text.hpp"

#include <algorithm>

namespace track {

namespace {
// Takes lower case only, so the text must be lowered first.
bool host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// "host" or "host:port" as a Host header carries it, without a port that is the scheme's own.
std::string without_default_port(const std::string& host, bool https) {
    const std::string suffix = https ? ":443" : ":80";
    // The strict size test leaves ":443" alone as it is, rather than turning it into an empty
    // host.
    if (host.size() > suffix.size() && host.ends_with(suffix))
        return host.substr(0, host.size() - suffix.size());
    return host;
}

bool loopback_host(const std::string& host) {
    std::string name = host;
    if (!name.empty() && name.front() == '[') {
        // "[::1]:8080" becomes "[::1]". Without a closing bracket, npos + 1 wraps to 0 and the
        // name is empty, so it is not loopback.
        name = name.substr(0, name.find(']') + 1);
    } else if (const auto colon = name.rfind(':'); colon != std::string::npos) {
        name = name.substr(0, colon);
    }
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

bool trusted(const SiteOptions& site, const std::string& address) {
    return std::find(site.trusted_proxies.begin(), site.trusted_proxies.end(), address) !=
           site.trusted_proxies.end();
}
} // namespace

std::optional<std::string> public_origin(std::string_view text) {
    std::string t = lower_ascii(std::string(text));
    if (t.ends_with("/")) t.pop_back();
    const bool https = t.starts_with("https://");
    if (!https && !t.starts_with("http://")) return std::nullopt;
    std::string host = t.substr(https ? 8 : 7);
    const auto colon = host.find(':');
    const std::string name = host.substr(0, colon);
    if (name.empty() || name.front() == '.' || name.front() == '-' ||
        !std::all_of(name.begin(), name.end(), host_char))
        return std::nullopt;
    if (colon != std::string::npos) {
        // The length and digit tests come before stol, which would throw on other text. "65536"
        // passes them and fails the range test.
        const std::string port = host.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.front() == '0' ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stol(port) > 65535)
            return std::nullopt;
    }
    return (https ? "https://" : "http://") + without_default_port(host, https);
}

std::optional<std::string> served_origin(const SiteOptions& site, const std::string& host) {
    if (!site.public_origin.empty()) {
        const bool https = site.public_origin.starts_with("https://");
        const std::string wanted = site.public_origin.substr(https ? 8 : 7);
        if (without_default_port(lower_ascii(host), https) == wanted) return site.public_origin;
    }
    if (loopback_host(host)) return "http://" + host;
    return std::nullopt;
}

std::string client_address(const SiteOptions& site, const std::string& peer,
                           const std::string& forwarded_for) {
    if (!trusted(site, peer)) return peer;
    // Each proxy appends the address it heard from, so the list is read from its end.
    std::string client = peer;
    // With proxies A and B trusted, peer A and the list "X, C, B" give B, then C, and stop there;
    // X is the sender's own claim. An empty list gives the peer, and a list of trusted proxies
    // gives its leftmost entry.
    std::string_view rest = forwarded_for;
    while (!rest.empty()) {
        const auto comma = rest.rfind(',');
        const std::string hop =
            trim(std::string(comma == std::string_view::npos ? rest : rest.substr(comma + 1)));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
        if (hop.empty()) continue;
        client = hop;
        if (!trusted(site, hop)) break;
    }
    return client;
}

} // namespace track
