#include "elvo/web_address.hpp"

#include "elvo/text.hpp"

#include <algorithm>

namespace elvo::web {
namespace {

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool plain_host(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        const auto inner = host.substr(1, host.size() - 2);
        return !inner.empty() && std::all_of(inner.begin(), inner.end(), [](char c) {
            return text::hex_digit(c) >= 0 || c == ':' || c == '.';
        });
    }
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return is_letter(c) || is_digit(c) || c == '-' || c == '.';
    });
}

} // namespace

std::optional<Address> parse_address(std::string_view text) {
    // A backslash is a slash to browsers, and white space or a control byte is dropped or
    // encoded: either can move where the host ends.
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '\\') return std::nullopt;
    const auto colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0 ||
        !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), is_letter))
        return std::nullopt;
    Address address;
    address.scheme = std::string(text.substr(0, colon));
    const auto after = text.substr(colon + 3);
    const auto end = std::min(after.find_first_of("/?#"), after.size());
    std::string_view authority = after.substr(0, end);
    address.rest = std::string(after.substr(end));
    if (authority.find('@') != std::string_view::npos) return std::nullopt;

    // The port follows the last colon outside an IPv6 address's brackets.
    const auto bracket = authority.rfind(']');
    const auto port_colon = authority.rfind(':');
    if (port_colon != std::string_view::npos &&
        (bracket == std::string_view::npos || port_colon > bracket)) {
        const auto digits = authority.substr(port_colon + 1);
        if (digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(), is_digit))
            return std::nullopt;
        const int port = std::stoi(std::string(digits));
        if (port < 1 || port > 65535) return std::nullopt;
        address.port = port;
        authority = authority.substr(0, port_colon);
    }
    if (!plain_host(authority)) return std::nullopt;
    address.host = std::string(authority);
    return address;
}

} // namespace elvo::web
