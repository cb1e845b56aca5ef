#include "elvo/text.hpp"

namespace elvo::text {

namespace {
struct Lead {
    std::size_t length = 0; // 0: no sequence starts with this byte
    unsigned low = 0x80;    // the range the second byte must be in, which rules out
    unsigned high = 0xBF;   // overlong forms, surrogates and values past U+10FFFF
    char32_t bits = 0;
};

Lead lead(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF, c & 0x1Fu};
    if (c >= 0xE0 && c <= 0xEF)
        return {3, c == 0xE0 ? 0xA0u : 0x80u, c == 0xED ? 0x9Fu : 0xBFu, c & 0x0Fu};
    if (c >= 0xF0 && c <= 0xF4)
        return {4, c == 0xF0 ? 0x90u : 0x80u, c == 0xF4 ? 0x8Fu : 0xBFu, c & 0x07u};
    return {};
}

bool continues(const Lead& l, std::size_t index, unsigned c) {
    return index == 1 ? c >= l.low && c <= l.high : c >= 0x80 && c <= 0xBF;
}

// How many bytes an invalid sequence at the start of `s` spans: its lead and the continuation
// bytes that were still acceptable, so a cut-short sequence becomes one replacement character.
std::size_t invalid_span(std::string_view s) {
    const Lead l = lead(static_cast<unsigned char>(s[0]));
    std::size_t i = 1;
    while (i < l.length && i < s.size() && continues(l, i, static_cast<unsigned char>(s[i])))
        ++i;
    return i;
}
} // namespace

std::size_t utf8_sequence(std::string_view s, char32_t& cp) {
    const auto c0 = static_cast<unsigned char>(s[0]);
    if (c0 < 0x80) {
        cp = c0;
        return 1;
    }
    const Lead l = lead(c0);
    if (l.length == 0 || s.size() < l.length) return 0;
    char32_t value = l.bits;
    for (std::size_t i = 1; i < l.length; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!continues(l, i, c)) return 0;
        value = (value << 6) | (c & 0x3Fu);
    }
    cp = value;
    return l.length;
}

bool valid_utf8(std::string_view s) {
    while (!s.empty()) {
        char32_t cp = 0;
        const std::size_t n = utf8_sequence(s, cp);
        if (n == 0) return false;
        s.remove_prefix(n);
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t cp = 0;
        if (const std::size_t n = utf8_sequence(bytes, cp); n > 0) {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        } else {
            out.append(kReplacement);
            bytes.remove_prefix(invalid_span(bytes));
        }
    }
    return out;
}

std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && is_ascii_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_ascii_space(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace elvo::text
