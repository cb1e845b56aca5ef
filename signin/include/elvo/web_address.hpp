#pragma once
// Web addresses the host checks before it sends or opens anything. They are parsed, never
// compared by their first bytes: "http://127.0.0.1:@evil.example/" names the host evil.example,
// whatever it begins with.

#include <optional>
#include <string>
#include <string_view>

namespace elvo::web {

struct Address {
    std::string scheme;      // as written, so callers compare it case-sensitively
    std::string host;        // a name, a dotted address or a bracketed IPv6 address
    std::optional<int> port; // 1-65535 when written
    std::string rest;        // the path, query and fragment: everything after the authority
};

// "scheme://host[:port]" and the rest. Nothing for anything a browser or a client library could
// read as another host: user info ("@"), a backslash, white space or a control character, a host
// with characters other than letters, digits, "-" and "." (or an IPv6 address in brackets), an
// empty host, or a port that is not 1-65535 digits.
std::optional<Address> parse_address(std::string_view text);

} // namespace elvo::web
