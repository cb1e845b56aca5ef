// The icon check: never crashes on any bytes, and an SVG it accepts holds no element that runs,
// animates or embeds anything, and no javascript: address outside comments and character data,
// whatever the case, prefix or character references.

#include "services/icons.hpp"
#include "util/text.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {
bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-' ||
           c == ':';
}

// The text without comments and character data sections, lower-cased: what a browser could treat
// as markup.
std::string markup(std::string_view svg) {
    std::string out;
    for (std::size_t i = 0; i < svg.size();) {
        std::string_view close;
        if (svg.substr(i, 4) == "<!--") close = "-->";
        if (svg.substr(i, 9) == "<![CDATA[") close = "]]>";
        if (close.empty()) {
            out.push_back(svg[i++]);
            continue;
        }
        const auto end = svg.find(close, i + 4);
        if (end == std::string_view::npos) break;
        i = end + close.size();
    }
    return track::lower_ascii(out);
}

// Numeric character references replaced by their ASCII characters, and the tabs and line breaks
// a browser drops from addresses left out.
std::string decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 2) == "&#") {
            const bool hex = i + 2 < text.size() && text[i + 2] == 'x';
            std::size_t k = i + (hex ? 3 : 2);
            unsigned long code = 0;
            for (; k < text.size() && k - i < 12; ++k) {
                const char c = text[k];
                const int v = c >= '0' && c <= '9'          ? c - '0'
                              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                            : -1;
                if (v < 0) break;
                code = code * (hex ? 16 : 10) + static_cast<unsigned long>(v);
            }
            if (k < text.size() && text[k] == ';' && code > 0 && code < 0x80) {
                out.push_back(static_cast<char>(code));
                i = k;
                continue;
            }
        }
        if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out.push_back(text[i]);
    }
    return track::lower_ascii(out);
}

// Whether a start tag's name (after any prefix) is `local`. Quoted attribute values are skipped:
// a "<" inside one is text, not a tag.
bool has_element(std::string_view text, std::string_view local) {
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        std::size_t end = i + 1;
        while (end < text.size() && name_char(text[end]))
            ++end;
        auto name = text.substr(i + 1, end - i - 1);
        if (const auto colon = name.rfind(':'); colon != std::string_view::npos)
            name.remove_prefix(colon + 1);
        if (name == local) return true;
        for (i = end; i < text.size() && text[i] != '>'; ++i) {
            if (text[i] != '"' && text[i] != '\'') continue;
            const auto close = text.find(text[i], i + 1);
            if (close == std::string_view::npos) return false;
            i = close;
        }
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto check = track::check_icon(bytes);
    if (check.content_type != "image/svg+xml") {
        // The SVG rule alone, for texts the sniffer would not call SVG.
        (void)track::svg_problem(bytes);
        return 0;
    }
    const std::string text = markup(bytes);
    for (const char* banned :
         {"script", "foreignobject", "animate", "animatemotion", "animatetransform", "set",
          "discard", "image", "feimage", "a", "iframe", "embed", "object", "meta", "img"})
        if (has_element(text, banned)) std::abort();
    if (decoded(text).find("javascript:") != std::string::npos) std::abort();
    return 0;
}
