#pragma once
// Text helpers the host, the sign-in library and the server share: UTF-8 checks, ASCII white
// space, percent decoding and hexadecimal digits. Bytes in, bytes out; no locale.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace elvo::text {

// The length of the valid UTF-8 sequence that starts `s`, with its code point in `cp`; 0 for an
// invalid one (a stray or cut-short sequence, an overlong form, a surrogate, past U+10FFFF).
std::size_t utf8_sequence(std::string_view s, char32_t& cp);

bool valid_utf8(std::string_view s);

// Valid UTF-8 kept, each maximal invalid subpart replaced by one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Calls fn(code point) for every code point of `text`; an invalid byte counts as U+FFFD.
template <typename Fn> void for_each_code_point(std::string_view text, Fn&& fn) {
    while (!text.empty()) {
        char32_t cp = 0;
        std::size_t n = utf8_sequence(text, cp);
        if (n == 0) {
            cp = 0xFFFD;
            n = 1;
        }
        fn(cp);
        text.remove_prefix(n);
    }
}

// C0 and C1 control characters and DEL: U+0000-U+001F and U+007F-U+009F.
constexpr bool is_control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// Space, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool is_ascii_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
std::string_view trim_ascii(std::string_view s);

// What "+" means: a space in a form or a query, itself in a path.
enum class Plus { literal, space };

// "%" and two hexadecimal digits become that byte. Nothing for any other "%" or for a result that
// is not UTF-8.
std::optional<std::string> percent_decode(std::string_view s, Plus plus);
// As percent_decode, but a "%" without two hexadecimal digits stays as it is and the result is
// read as UTF-8 lossily, so any text decodes.
std::string percent_decode_lossy(std::string_view s, Plus plus);

// The value of a hexadecimal digit of either case, or -1.
int hex_digit(char c);
// Two lower-case hexadecimal digits a byte.
std::string hex(std::string_view bytes);

} // namespace elvo::text
