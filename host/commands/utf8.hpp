#pragma once
// Byte-level text helpers shared by the commands.

#include <string>
#include <string_view>

namespace elvo::host {

// The bytes read as UTF-8, each invalid sequence replaced by U+FFFD (one per maximal bad subpart).
std::string utf8_lossy(std::string_view bytes);

// "%" and two hexadecimal digits become that byte; everything else is copied. Result read lossily.
std::string percent_decode_lossy(std::string_view text);

// Calls fn(code point) for every code point of valid UTF-8 text.
template <typename Fn> void for_each_code_point(std::string_view text, Fn&& fn);

// Control characters U+0000-U+001F and U+007F-U+009F.
constexpr bool is_control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// Trims ASCII and Unicode white space at both ends of UTF-8 text.
std::string_view trim_space(std::string_view text);

// Whether `text` starts with `prefix` (written in lower case), ASCII letters in any case.
bool starts_with_nocase(std::string_view text, std::string_view prefix);

namespace detail {
// Length of the valid UTF-8 sequence at the start of `s` and its code point; 0 when invalid.
std::size_t decode_one(std::string_view s, char32_t& cp);
} // namespace detail

template <typename Fn> void for_each_code_point(std::string_view text, Fn&& fn) {
    while (!text.empty()) {
        char32_t cp = 0;
        std::size_t n = detail::decode_one(text, cp);
        if (n == 0) { // not reached for lossily decoded text; treat the byte as U+FFFD
            cp = 0xFFFD;
            n = 1;
        }
        fn(cp);
        text.remove_prefix(n);
    }
}

} // namespace elvo::host
