/*
 * Checks the redirect and the proof-key challenge of a sign-in request character by character,
 * without decoding or contacting anything.
 */
#include "routes/loopback.hpp"

#include <cstring>

namespace track {

bool loopback_redirect(const std::string& url) {
    const std::string prefix = "http://127.0.0.1:";
    if (url.compare(0, prefix.size(), prefix) != 0) return false;
    std::size_t i = prefix.size();
    long port = 0;
    const std::size_t digits_start = i;
    // Stopping after six digits keeps `port` from overflowing, and six digits already exceed
    // 65535: "1234567" stops at 123456 and is refused.
    while (i < url.size() && url[i] >= '0' && url[i] <= '9' && i - digits_start < 6)
        port = port * 10 + (url[i++] - '0');
    // Refusing a leading zero leaves one spelling for each port: "80" passes, "080" does not.
    if (i == digits_start || port < 1 || port > 65535 || url[digits_start] == '0') return false;
    if (i == url.size()) return true;
    if (url[i] != '/') return false;
    // A plain path only: no query, fragment, user info or escapes that could change the target.
    for (; i < url.size(); ++i) {
        const char c = url[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || std::strchr("/-._~", c) != nullptr;
        if (!plain) return false;
    }
    return true;
}

bool valid_challenge(const std::string& c) {
    // A 32-byte digest is 256 bits, which at 6 bits a character takes 43 without padding, so "="
    // is refused too.
    if (c.size() != 43) return false;
    for (char ch : c) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                        (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
        if (!ok) return false;
    }
    return true;
}

} // namespace track
