#include "services/svg_check.hpp"

#include "util/text.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

namespace track {

namespace {
constexpr const char* kNotText = "That SVG is not valid text.";
constexpr const char* kMalformed = "That SVG is not well formed.";
constexpr const char* kExternal = "SVG icons cannot refer to anything outside the file.";
constexpr const char* kScripts = "SVG icons cannot contain scripts.";
constexpr const char* kForeign = "SVG icons cannot contain foreignObject.";
constexpr const char* kEmbedded = "SVG icons cannot embed other documents.";
constexpr const char* kEvents = "SVG icons cannot contain event attributes.";
constexpr const char* kDoctype = "SVG icons cannot declare a doctype or entities.";
constexpr const char* kEscapes = "SVG icons cannot contain escapes.";
constexpr const char* kInstructions = "SVG icons cannot contain processing instructions.";

// Shapes, text, paint servers, clipping, masking and filters. Not here: script, foreignObject,
// the animation elements (animate, set... can rewrite an href), a, image, feImage, use of fonts,
// cursors, views, switch.
constexpr std::string_view kElements =
    " svg g defs symbol use title desc metadata style path rect circle ellipse line polyline "
    " polygon text tspan textPath linearGradient radialGradient stop pattern clipPath mask "
    " marker filter feBlend feColorMatrix feComponentTransfer feComposite feConvolveMatrix "
    " feDiffuseLighting feDisplacementMap feDistantLight feDropShadow feFlood feFuncA "
    " feFuncB feFuncG feFuncR feGaussianBlur feMerge feMergeNode feMorphology feOffset "
    " fePointLight feSpecularLighting feSpotLight feTile feTurbulence ";

// Attributes without a prefix: geometry, presentation, text layout, paint servers, filters.
// Besides these, "data-..." and "aria-..." (inert), and prefixed ones (other namespaces: inert,
// but "on...", href and xml:base are judged below whatever the prefix).
constexpr std::string_view kAttributes =
    " id class style lang role focusable version baseProfile viewBox preserveAspectRatio x y "
    " x1 y1 x2 y2 cx cy r rx ry fx fy fr dx dy d points width height transform pathLength "
    " href fill fill-opacity fill-rule stroke stroke-width stroke-opacity stroke-linecap "
    " stroke-linejoin stroke-miterlimit stroke-dasharray stroke-dashoffset opacity color "
    " display visibility overflow clip clip-path clip-rule clipPathUnits mask maskUnits "
    " maskContentUnits filter filterUnits primitiveUnits gradientUnits gradientTransform "
    " spreadMethod offset stop-color stop-opacity patternUnits patternContentUnits "
    " patternTransform marker-start marker-mid marker-end markerWidth markerHeight "
    " markerUnits refX refY orient font-family font-size font-size-adjust font-stretch "
    " font-style font-variant font-weight text-anchor text-decoration text-rendering "
    " dominant-baseline alignment-baseline baseline-shift letter-spacing word-spacing "
    " writing-mode direction unicode-bidi rotate textLength lengthAdjust startOffset method "
    " spacing side path shape-rendering image-rendering color-interpolation "
    " color-interpolation-filters color-rendering vector-effect paint-order mix-blend-mode "
    " isolation enable-background flood-color flood-opacity lighting-color in in2 result "
    " stdDeviation mode operator k1 k2 k3 k4 type values tableValues slope intercept "
    " amplitude exponent scale xChannelSelector yChannelSelector radius baseFrequency "
    " numOctaves seed stitchTiles order kernelMatrix divisor bias targetX targetY edgeMode "
    " kernelUnitLength preserveAlpha surfaceScale specularConstant specularExponent "
    " diffuseConstant azimuth elevation pointsAtX pointsAtY pointsAtZ limitingConeAngle z "
    " media ";

// Whether `name` is one of the names of `list` (names set apart by spaces).
bool listed(std::string_view list, std::string_view name) {
    return list.find(" " + std::string(name) + " ") != std::string_view::npos;
}

bool starts(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// XML's white space; a form feed or vertical tab is not.
bool xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool name_char(char c) {
    return name_start(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// An XML name with at most one prefix ("p:local"), ASCII only; its length, or 0 when none starts
// at `i`.
std::size_t name_at(std::string_view s, std::size_t i) {
    std::size_t n = i;
    for (int part = 0; part < 2; ++part) {
        if (n >= s.size() || !name_start(s[n])) return 0;
        while (n < s.size() && name_char(s[n]))
            ++n;
        if (n >= s.size() || s[n] != ':' || part == 1) break;
        ++n;
    }
    return n - i;
}

std::string_view local_name(std::string_view name) {
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool xml_char(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The text as a browser reads it, character references replaced, into `out`; or why it cannot be
// read: a control character, a malformed reference or one to a character XML does not allow, or
// an entity XML does not predefine.
const char* decode_references(std::string_view raw, std::string& out) {
    out.clear();
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (static_cast<unsigned char>(c) < 0x20 && !xml_space(c)) return kMalformed;
        if (c != '&') {
            out.push_back(c);
            continue;
        }
        const auto semi = raw.find(';', i);
        if (semi == std::string_view::npos || semi - i > 12) return kMalformed;
        const auto ref = raw.substr(i + 1, semi - i - 1);
        i = semi;
        if (ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const auto digits = ref.substr(hex ? 2 : 1);
            if (digits.empty()) return kMalformed;
            char32_t code = 0;
            for (char d : digits) {
                int v = -1;
                if (d >= '0' && d <= '9') v = d - '0';
                if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
                if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
                if (v < 0) return kMalformed;
                code = code * (hex ? 16 : 10) + static_cast<char32_t>(v);
                if (code > 0x10FFFF) return kMalformed;
            }
            if (!xml_char(code)) return kMalformed;
            append_utf8(out, code);
        } else if (ref == "lt") {
            out.push_back('<');
        } else if (ref == "gt") {
            out.push_back('>');
        } else if (ref == "amp") {
            out.push_back('&');
        } else if (ref == "quot") {
            out.push_back('"');
        } else if (ref == "apos") {
            out.push_back('\'');
        } else {
            return kDoctype;
        }
    }
    return nullptr;
}

// A decoded value or text: nothing that loads from elsewhere or hides from these checks, read as
// CSS could read it (style attributes, presentation attributes and style elements all are).
const char* content_problem(std::string_view decoded) {
    std::string s;
    s.reserve(decoded.size());
    // Browsers drop tabs and line breaks from addresses ("java\tscript:").
    for (char c : decoded)
        if (c != '\t' && c != '\n' && c != '\r') s.push_back(c);
    s = lower_ascii(s);
    // A CSS escape can spell "url(" or "@import" past the checks below (u\72l(...)).
    if (s.find('\\') != std::string::npos) return kEscapes;
    for (const char* loads : {"javascript:", "@import", "image-set(", "image(", "src("})
        if (s.find(loads) != std::string::npos) return kExternal;
    for (auto u = s.find("url("); u != std::string::npos; u = s.find("url(", u + 4)) {
        std::size_t k = u + 4;
        while (k < s.size() && (s[k] == ' ' || s[k] == '\f' || s[k] == '"' || s[k] == '\''))
            ++k;
        if (k >= s.size() || s[k] != '#') return kExternal;
    }
    return nullptr;
}

std::string quoted(std::string_view name) {
    return "\u201c" + std::string(name) + "\u201d";
}

std::string element_problem(std::string_view name) {
    const std::string local = lower_ascii(local_name(name));
    if (local == "script") return kScripts;
    if (local == "foreignobject") return kForeign;
    for (const char* document : {"iframe", "embed", "object", "handler", "animation", "audio",
                                 "video", "image", "feimage"})
        if (local == document) return kEmbedded;
    if (!listed(kElements, local_name(name)))
        return "SVG icons can only contain drawing elements, not " + quoted(name) + ".";
    return {};
}

std::string attribute_problem(std::string_view name, std::string_view decoded) {
    const std::string local = lower_ascii(local_name(name));
    const bool prefixed = local.size() != name.size();
    const bool declaration = name == "xmlns" || starts(name, "xmlns:");
    if (starts(local, "on")) return kEvents;
    if (local == "href" || local == "src") {
        std::size_t lead = 0;
        while (lead < decoded.size() && xml_space(decoded[lead]))
            ++lead;
        if (lead >= decoded.size() || decoded[lead] != '#') return kExternal;
    }
    // A base address would send even "#..." references elsewhere.
    if (prefixed && local == "base") return kExternal;
    if (!prefixed && !declaration && !listed(kAttributes, name) && !starts(name, "data-") &&
        !starts(name, "aria-"))
        return "SVG icons cannot use the attribute " + quoted(name) + ".";
    if (const char* why = content_problem(decoded)) return why;
    return {};
}

// Reads a start tag beginning after "<"; moves `i` past it. `name` is the element's name,
// `empty` whether it closed itself.
std::string read_start_tag(std::string_view s, std::size_t& i, std::string_view& name,
                           bool& empty) {
    const std::size_t n = name_at(s, i);
    if (n == 0) return kMalformed;
    name = s.substr(i, n);
    if (auto why = element_problem(name); !why.empty()) return why;
    i += n;
    std::set<std::string_view> seen;
    std::string value;
    for (;;) {
        const std::size_t before = i;
        while (i < s.size() && xml_space(s[i]))
            ++i;
        if (i >= s.size()) return kMalformed;
        if (s[i] == '>' || starts(s.substr(i), "/>")) {
            empty = s[i] == '/';
            i += empty ? 2 : 1;
            return {};
        }
        // Attributes are set apart by white space.
        if (i == before) return kMalformed;
        const std::size_t a = name_at(s, i);
        if (a == 0) return kMalformed;
        const auto attribute = s.substr(i, a);
        if (!seen.insert(attribute).second) return kMalformed;
        i += a;
        while (i < s.size() && xml_space(s[i]))
            ++i;
        // Every attribute has a quoted value: a bare or unquoted one is where parsers disagree.
        if (i >= s.size() || s[i] != '=') return kMalformed;
        ++i;
        while (i < s.size() && xml_space(s[i]))
            ++i;
        if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) return kMalformed;
        const auto close = s.find(s[i], i + 1);
        if (close == std::string_view::npos) return kMalformed;
        const auto raw = s.substr(i + 1, close - i - 1);
        i = close + 1;
        if (raw.find('<') != std::string_view::npos) return kMalformed;
        if (const char* why = decode_references(raw, value)) return why;
        if (auto why = attribute_problem(attribute, value); !why.empty()) return why;
    }
}

// Reads what follows "<?" at `i`: only the XML declaration, and only first in the file.
std::string read_instruction(std::string_view s, std::size_t& i, bool first) {
    const auto close = s.find("?>", i);
    if (close == std::string_view::npos) return kMalformed;
    const auto body = s.substr(i + 2, close - i - 2);
    const std::size_t n = name_at(body, 0);
    const auto target = lower_ascii(body.substr(0, n));
    if (target == "xml-stylesheet") return kExternal;
    if (target != "xml" || !first) return kInstructions;
    if (n == body.size() || !xml_space(body[n]) || body.find('<') != std::string_view::npos)
        return kMalformed;
    i = close + 2;
    return {};
}
} // namespace

std::string svg_problem(const std::string& svg) {
    if (!valid_utf8(svg)) return kNotText;
    const std::string_view s = svg;
    std::size_t i = starts(s, "\xEF\xBB\xBF") ? 3 : 0;
    const std::size_t start = i;
    // Open elements, innermost last: every end tag must close the innermost one.
    std::vector<std::string_view> open;
    bool had_root = false;
    std::string text;
    while (i < s.size()) {
        if (s[i] != '<') {
            const auto end = std::min(s.find('<', i), s.size());
            const auto raw = s.substr(i, end - i);
            i = end;
            if (open.empty()) {
                if (!std::all_of(raw.begin(), raw.end(), xml_space)) return kMalformed;
                continue;
            }
            if (const char* why = decode_references(raw, text)) return why;
            if (const char* why = content_problem(text)) return why;
            continue;
        }
        const auto rest = s.substr(i);
        if (starts(rest, "<!--")) {
            const auto end = s.find("--", i + 4);
            if (end == std::string_view::npos || !starts(s.substr(end), "-->")) return kMalformed;
            i = end + 3;
        } else if (starts(rest, "<![CDATA[")) {
            const auto end = s.find("]]>", i);
            if (open.empty() || end == std::string_view::npos) return kMalformed;
            if (const char* why = content_problem(s.substr(i + 9, end - i - 9))) return why;
            i = end + 3;
        } else if (starts(rest, "<!")) {
            return kDoctype;
        } else if (starts(rest, "<?")) {
            if (auto why = read_instruction(s, i, i == start); !why.empty()) return why;
        } else if (starts(rest, "</")) {
            const std::size_t n = name_at(s, i + 2);
            std::size_t k = i + 2 + n;
            while (k < s.size() && xml_space(s[k]))
                ++k;
            if (n == 0 || k >= s.size() || s[k] != '>' || open.empty() ||
                open.back() != s.substr(i + 2, n))
                return kMalformed;
            open.pop_back();
            i = k + 1;
        } else {
            ++i;
            std::string_view name;
            bool empty = false;
            if (auto why = read_start_tag(s, i, name, empty); !why.empty()) return why;
            // One root, and it is the svg element.
            if (open.empty() && (had_root || local_name(name) != "svg")) return kMalformed;
            had_root = true;
            if (!empty) open.push_back(name);
        }
    }
    if (!had_root || !open.empty()) return kMalformed;
    return {};
}

} // namespace track
