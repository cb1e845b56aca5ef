#include "utf8.hpp"

#include <cctype>

namespace elvo::host {

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

std::string_view trim_space(std::string_view text) {
    const auto is_space = [](char32_t c) {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
               (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
               c == 0x205F || c == 0x3000;
    };
    // Leading
    while (!text.empty()) {
        char32_t cp = 0;
        const std::size_t n = elvo::text::utf8_sequence(text, cp);
        if (n == 0 || !is_space(cp)) break;
        text.remove_prefix(n);
    }
    // Trailing: step back to the start of the last code point
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        char32_t cp = 0;
        const std::size_t n = elvo::text::utf8_sequence(text.substr(start), cp);
        if (n != text.size() - start || !is_space(cp)) break;
        text.remove_suffix(n);
    }
    return text;
}

} // namespace elvo::host
