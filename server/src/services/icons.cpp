#include "services/icons.hpp"

#include "services/errors.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

#include <algorithm>

namespace track {

namespace {
bool starts(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Skips what may stand before an SVG's root: white space, the XML declaration, comments, a
// doctype. Yields the position of the first other character.
std::size_t svg_prolog_end(std::string_view s) {
    std::size_t i = starts(s, "\xEF\xBB\xBF") ? 3 : 0;
    while (i < s.size()) {
        if (space(s[i])) {
            ++i;
        } else if (starts(s.substr(i), "<?")) {
            const auto e = s.find("?>", i);
            if (e == std::string_view::npos) return s.size();
            i = e + 2;
        } else if (starts(s.substr(i), "<!--")) {
            const auto e = s.find("-->", i);
            if (e == std::string_view::npos) return s.size();
            i = e + 3;
        } else if (starts(s.substr(i), "<!doctype")) {
            const auto e = s.find('>', i);
            if (e == std::string_view::npos) return s.size();
            i = e + 1;
        } else {
            break;
        }
    }
    return i;
}

std::string sniff(const std::string& b) {
    if (starts(b, "\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts(b, "\xFF\xD8\xFF")) return "image/jpeg";
    if (starts(b, "GIF87a") || starts(b, "GIF89a")) return "image/gif";
    if (b.size() >= 12 && starts(b, "RIFF") && b.compare(8, 4, "WEBP") == 0) return "image/webp";
    if (b.size() >= 6 && starts(b, std::string_view("\0\0\1\0", 4)) && (b[4] != 0 || b[5] != 0))
        return "image/x-icon";
    const std::string head = lower_ascii(std::string_view(b).substr(0, 64 * 1024));
    const std::string_view rest = std::string_view(head).substr(svg_prolog_end(head));
    if (starts(rest, "<svg") && rest.size() > 4 && (space(rest[4]) || rest[4] == '>'))
        return "image/svg+xml";
    return {};
}

// The local part of a possibly prefixed XML name ("xlink:href" gives "href").
std::string_view local_name(std::string_view name) {
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-' ||
           c == ':';
}

constexpr const char* kExternal = "SVG icons cannot refer to anything outside the file.";

// Checks one start tag beginning after "<"; yields a problem or empty, and moves `i` past it.
std::string check_tag(std::string_view s, std::size_t& i) {
    std::size_t n = i;
    while (n < s.size() && name_char(s[n]))
        ++n;
    const auto element = local_name(s.substr(i, n - i));
    if (element == "script") return "SVG icons cannot contain scripts.";
    if (element == "foreignobject") return "SVG icons cannot contain foreignObject.";
    for (const char* banned :
         {"iframe", "embed", "object", "handler", "animation", "audio", "video"})
        if (element == banned) return "SVG icons cannot embed other documents.";
    i = n;
    while (i < s.size() && s[i] != '>') {
        if (space(s[i]) || s[i] == '/') {
            ++i;
            continue;
        }
        std::size_t a = i;
        while (i < s.size() && !space(s[i]) && s[i] != '=' && s[i] != '>' && s[i] != '/')
            ++i;
        // A nameless or oddly named attribute is read differently by different parsers, so what
        // this scan takes for a quoted value could be markup to a browser.
        if (i == a || !std::all_of(s.begin() + static_cast<std::ptrdiff_t>(a),
                                   s.begin() + static_cast<std::ptrdiff_t>(i), name_char))
            return "That SVG is not well formed.";
        const auto attribute = local_name(s.substr(a, i - a));
        if (starts(attribute, "on")) return "SVG icons cannot contain event attributes.";
        while (i < s.size() && space(s[i]))
            ++i;
        // XML gives every attribute a quoted value. A bare or unquoted one (d=g"...) would make
        // this scan and a lenient parser disagree on where values end and markup starts.
        if (i >= s.size() || s[i] != '=') return "That SVG is not well formed.";
        ++i;
        while (i < s.size() && space(s[i]))
            ++i;
        if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) return "That SVG is not well formed.";
        const auto close = s.find(s[i], i + 1);
        if (close == std::string_view::npos) return "That SVG is not well formed.";
        const std::string_view value = s.substr(i + 1, close - i - 1);
        // XML allows no "<" in a value; one here could be a tag to a parser that ends the value
        // elsewhere.
        if (value.find('<') != std::string_view::npos) return "That SVG is not well formed.";
        i = close + 1;
        std::size_t lead = 0;
        while (lead < value.size() && space(value[lead]))
            ++lead;
        if ((attribute == "href" || attribute == "src") &&
            (lead >= value.size() || value[lead] != '#'))
            return kExternal;
    }
    return {};
}
} // namespace

std::string svg_problem(const std::string& svg) {
    if (!valid_utf8(svg)) return "That SVG is not valid text.";
    const std::string lowered = lower_ascii(svg);
    const std::string_view s = lowered;
    if (s.find("@import") != std::string_view::npos ||
        s.find("javascript:") != std::string_view::npos ||
        s.find("image-set(") != std::string_view::npos) // takes plain strings as addresses
        return kExternal;
    // A CSS escape can spell "url(" or "@import" past the checks below (u\72l(...)).
    if (s.find('\\') != std::string_view::npos) return "SVG icons cannot contain escapes.";
    for (auto u = s.find("url("); u != std::string_view::npos; u = s.find("url(", u + 4)) {
        std::size_t k = u + 4;
        while (k < s.size() && (space(s[k]) || s[k] == '"' || s[k] == '\''))
            ++k;
        if (k >= s.size() || s[k] != '#') return kExternal;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '<') continue;
        const auto rest = s.substr(i);
        if (starts(rest, "<!--")) {
            const auto e = s.find("-->", i);
            if (e == std::string_view::npos) return "That SVG is not well formed.";
            i = e + 2;
        } else if (starts(rest, "<![cdata[")) {
            i += 8; // its text was checked above with the rest of the file
        } else if (starts(rest, "<!")) {
            return "SVG icons cannot declare a doctype or entities.";
        } else if (starts(rest, "<?")) {
            if (starts(rest, "<?xml-stylesheet")) return kExternal;
            // An instruction runs to the first "?>"; a "<" inside it is markup to some parsers.
            const auto close = s.find("?>", i + 2);
            if (close == std::string_view::npos ||
                s.substr(i + 2, close - i - 2).find('<') != std::string_view::npos)
                return "That SVG is not well formed.";
            i = close + 1;
        } else if (starts(rest, "</")) {
            // An end tag is a name and nothing else; anything more is read differently by
            // different parsers.
            std::size_t k = i + 2;
            while (k < s.size() && name_char(s[k]))
                ++k;
            while (k < s.size() && space(s[k]))
                ++k;
            if (k == i + 2 || k >= s.size() || s[k] != '>') return "That SVG is not well formed.";
            i = k;
        } else {
            ++i;
            if (auto why = check_tag(s, i); !why.empty()) return why;
        }
    }
    return {};
}

IconCheck check_icon(const std::string& bytes) {
    IconCheck out;
    const std::string type = sniff(bytes);
    if (type.empty()) {
        out.code = "iconFormat";
        out.detail = "That file type is not supported. Use PNG, JPG, SVG, WebP, GIF or ICO.";
        return out;
    }
    const bool svg = type == "image/svg+xml";
    if (bytes.size() > (svg ? kSvgMaxBytes : kIconMaxBytes)) {
        out.code = "iconTooLarge";
        out.detail = "That image is too large. Icons can be up to 1 MiB, or 256 KiB for SVG.";
        return out;
    }
    if (svg) {
        if (auto why = svg_problem(bytes); !why.empty()) {
            out.code = "iconUnsafe";
            out.detail = why;
            return out;
        }
    }
    out.content_type = type;
    return out;
}

std::vector<Icon> Icons::recent(const Caller& caller) {
    std::vector<Icon> out;
    env_.storage.read([&](Repo& repo) { out = repo.icons_of(caller.account.id, kRecentIcons); });
    return out;
}

Icon Icons::upload(const Caller& caller, const nlohmann::json& body) {
    const auto data = body.value("data", nlohmann::json());
    const auto name = body.value("filename", nlohmann::json(""));
    if (!data.is_string()) refuse(400, "iconData", "That file could not be read as an image.");
    if (!name.is_string()) refuse_field("filename", "The file name must be text.");
    // Base64 grows by a third; anything longer than the largest image is refused unread.
    if (data.get_ref<const std::string&>().size() > (kIconMaxBytes + 2) / 3 * 4)
        refuse(400, "iconTooLarge",
               "That image is too large. Icons can be up to 1 MiB, or 256 KiB for SVG.");
    const auto bytes = base64_decode(data.get_ref<const std::string&>());
    if (!bytes || bytes->empty())
        refuse(400, "iconData", "That file could not be read as an image.");
    const auto check = check_icon(*bytes);
    if (check.content_type.empty()) refuse(400, check.code, check.detail);
    std::string filename = trim(name.get<std::string>());
    if (!valid_utf8(filename) || has_control_chars(filename) || code_points(filename) > 200)
        filename = "icon";
    Icon icon{0, caller.account.id, filename, check.content_type, *bytes, iso(env_.now())};
    env_.storage.write([&](Repo& repo) {
        if (repo.icons_in_use(caller.account.id) >= kIconsInUseLimit)
            refuse(
                400, "iconLimit",
                "You have reached the limit of 100 icons in use. Change the icon on a task first.");
        icon.id = repo.insert_icon(icon);
        repo.prune_unused_icons(caller.account.id, kRecentIcons);
    });
    return icon;
}

Icon Icons::get(const Caller& caller, Id icon_id) {
    std::optional<Icon> icon;
    env_.storage.read([&](Repo& repo) {
        if (repo.icon_visible(icon_id, caller.account.id)) icon = repo.icon(icon_id);
    });
    if (!icon) not_found();
    return *icon;
}

void Icons::remove(const Caller& caller, Id icon_id) {
    env_.storage.write([&](Repo& repo) {
        const auto icon = repo.icon(icon_id);
        if (!icon || !repo.icon_visible(icon_id, caller.account.id)) not_found();
        if (icon->owner_id != caller.account.id) forbidden();
        if (repo.icon_used(icon_id))
            refuse(409, "iconInUse", "A task still uses that image. Change the task's icon first.");
        repo.delete_icon(icon_id);
    });
}

} // namespace track
