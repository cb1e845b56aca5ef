/*
 * Measures, normalises, checks and encodes text for names, forms, URLs and HTML. Each function is
 * independent and returns a new value, leaving its input alone. Case changes touch only ASCII and
 * Latin-1 letters and keep the byte length, while code points and control characters are judged on
 * UTF-8 sequences.
 */
#include "util/text.hpp"

#include <cctype>

namespace track {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é" (C3 A9) counts once.
std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string trim(std::string_view s) {
    return std::string(elvo::text::trim_ascii(s));
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string fold_case(std::string_view s) {
    std::string out = lower_ascii(s);
    // Latin-1 capitals (U+00C0..U+00DE except U+00D7) are C3 80..C3 9E in UTF-8.
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        auto b = static_cast<unsigned char>(out[i + 1]);
        // Lower case lies 0x20 higher: "É" (C3 89) becomes "é" (C3 A9). 0x97 is the multiplication
        // sign, which has no lower case.
        if (static_cast<unsigned char>(out[i]) == 0xC3 && b >= 0x80 && b <= 0x9E && b != 0x97)
            out[i + 1] = static_cast<char>(b + 0x20);
    }
    return out;
}

bool has_control_chars(std::string_view s, bool multiline) {
    bool found = false;
    elvo::text::for_each_code_point(s, [&](char32_t c) {
        if (multiline && (c == '\t' || c == '\n' || c == '\r')) return;
        // The visitor has no way to stop the walk here, so the result is accumulated.
        found = found || elvo::text::is_control(c);
    });
    return found;
}

std::string url_encode(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char c : s) {
        // std::isalnum is undefined for negative values, which a plain char above 0x7F may be.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            // One escape per byte, high half first: "é" becomes "%C3%A9", and a space "%20", not
            // "+".
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 15]);
        }
    }
    return out;
}

std::map<std::string, std::string> parse_form(std::string_view s) {
    std::map<std::string, std::string> out;
    while (!s.empty()) {
        const auto amp = s.find('&');
        const auto piece = s.substr(0, amp);
        s = amp == std::string_view::npos ? std::string_view{} : s.substr(amp + 1);
        const auto eq = piece.find('=');
        using elvo::text::Plus;
        auto key = elvo::text::percent_decode(piece.substr(0, eq), Plus::space);
        auto value = elvo::text::percent_decode(
            eq == std::string_view::npos ? "" : piece.substr(eq + 1), Plus::space);
        // A piece without "=" gets an empty value and an empty key is dropped: "a=1&&b" yields a =
        // "1" and b = "".
        if (key && value && !key->empty()) out[*key] = *value;
    }
    return out;
}

std::string html_escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

} // namespace track
