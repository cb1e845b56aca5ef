/*
 * Reads single hexadecimal digits of either case, and writes bytes as lower-case pairs, high half
 * first.
 */
#include "elvo/text.hpp"

namespace elvo::text {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string hex(std::string_view bytes) {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Where char is signed, 0xAB would be negative and so would its shifted index; unsigned,
        // it gives 10 and 11, "ab".
        const auto u = static_cast<unsigned char>(c);
        out.push_back(kDigits[u >> 4]);
        out.push_back(kDigits[u & 15]);
    }
    return out;
}

} // namespace elvo::text
