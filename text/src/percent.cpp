#include "elvo/text.hpp"

namespace elvo::text {

namespace {
// The byte "%XY" at `i` stands for, or -1 when `i` holds no such escape.
int escaped_byte(std::string_view s, std::size_t i) {
    if (s[i] != '%' || i + 2 >= s.size()) return -1;
    const int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// Decodes `s`; a "%" that starts no escape is kept, or ends the decoding when `strict`.
std::optional<std::string> decode(std::string_view s, Plus plus, bool strict) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (const int byte = escaped_byte(s, i); byte >= 0) {
            out.push_back(static_cast<char>(byte));
            i += 2;
        } else if (s[i] == '%' && strict) {
            return std::nullopt;
        } else if (s[i] == '+' && plus == Plus::space) {
            out.push_back(' ');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}
} // namespace

std::optional<std::string> percent_decode(std::string_view s, Plus plus) {
    auto out = decode(s, plus, true);
    if (!out || !valid_utf8(*out)) return std::nullopt;
    return out;
}

std::string percent_decode_lossy(std::string_view s, Plus plus) {
    return utf8_lossy(*decode(s, plus, false));
}

} // namespace elvo::text
