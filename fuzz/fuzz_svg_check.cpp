// The icon check: never crashes on any bytes, and an SVG it accepts holds no script element, no
// foreignObject and no javascript: address outside comments, whatever the case or prefix.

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

// The text with comments taken out, lower-cased: what a browser could treat as markup.
std::string markup(std::string_view svg) {
    std::string out;
    for (std::size_t i = 0; i < svg.size();) {
        if (svg.substr(i, 4) == "<!--") {
            const auto end = svg.find("-->", i + 4);
            if (end == std::string_view::npos) break;
            i = end + 3;
        } else {
            out.push_back(svg[i]);
            ++i;
        }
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
    if (has_element(text, "script") || has_element(text, "foreignobject") ||
        text.find("javascript:") != std::string::npos)
        std::abort();
    return 0;
}
