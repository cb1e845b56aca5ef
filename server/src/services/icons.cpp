/*
 * Decides from the bytes alone whether an upload is an accepted image, and stores, lists, fetches
 * and withdraws icons for an account. An upload passes through cheap checks of the body, base64
 * decoding and check_icon before a storage write enforces the limit on icons in use. sniff names
 * the type, which then selects the size limit and whether the SVG check runs.
 */
#include "services/icons.hpp"

#include "services/errors.hpp"
#include "services/svg_check.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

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
    // Starts past a UTF-8 byte order mark, which is three bytes long.
    std::size_t i = starts(s, "\xEF\xBB\xBF") ? 3 : 0;
    while (i < s.size()) {
        if (space(s[i])) {
            ++i;
        } else if (starts(s.substr(i), "<?")) {
            const auto e = s.find("?>", i);
            // An unclosed construct yields the end of the text, so nothing is left to match "<svg"
            // and the file is not taken for an SVG.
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
    // Bytes 4 to 7 hold the RIFF length and vary from file to file, so only the bytes around them
    // are compared.
    if (b.size() >= 12 && starts(b, "RIFF") && b.compare(8, 4, "WEBP") == 0) return "image/webp";
    // The length 4 is given because the literal starts with a zero byte, which would otherwise end
    // the view at once and make every file match.
    if (b.size() >= 6 && starts(b, std::string_view("\0\0\1\0", 4)) && (b[4] != 0 || b[5] != 0))
        return "image/x-icon";
    // Lower case lets "<!DOCTYPE" and "<SVG" match too. Only the first 64 KiB are searched, so a
    // root that starts later is not recognised.
    const std::string head = lower_ascii(std::string_view(b).substr(0, 64 * 1024));
    const std::string_view rest = std::string_view(head).substr(svg_prolog_end(head));
    // The character after the name must end it, so "<svgfoo>" does not pass; the size test keeps
    // rest[4] within the text.
    if (starts(rest, "<svg") && rest.size() > 4 && (space(rest[4]) || rest[4] == '>'))
        return "image/svg+xml";
    return {};
}

} // namespace

IconCheck check_icon(const std::string& bytes) {
    IconCheck out;
    const std::string type = sniff(bytes);
    if (type.empty()) {
        out.code = "iconFormat";
        out.detail = "That file type is not supported. Use PNG, JPG, SVG, WebP, GIF or ICO.";
        return out;
    }
    const bool svg = type == "image/svg+xml";
    // The type has to be known first because the limit depends on it. It also means svg_problem is
    // never given more than 256 KiB.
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
    // The length test above allows (1048576 + 2) / 3 * 4 = 1398104 characters, which can decode to
    // two bytes over the limit. check_icon applies the exact limit to the decoded bytes.
    const auto bytes = base64_decode(data.get_ref<const std::string&>());
    if (!bytes || bytes->empty())
        refuse(400, "iconData", "That file could not be read as an image.");
    const auto check = check_icon(*bytes);
    if (check.content_type.empty()) refuse(400, check.code, check.detail);
    std::string filename = trim(name.get<std::string>());
    // The name is only a label, so an unusable one is replaced and does not fail the upload. An
    // empty name is kept as it is.
    if (!valid_utf8(filename) || has_control_chars(filename) || code_points(filename) > 200)
        filename = "icon";
    Icon icon{0, caller.account.id, filename, check.content_type, *bytes, iso(env_.now())};
    env_.storage.write([&](Repo& repo) {
        // Counted in the same write as the insert. The limit concerns icons in use, not the number
        // uploaded.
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
        // The order matters: a caller who cannot see the icon gets 404, and only one who can see
        // it but does not own it gets 403.
        if (!icon || !repo.icon_visible(icon_id, caller.account.id)) not_found();
        if (icon->owner_id != caller.account.id) forbidden();
        // The uploader changes their own tasks first; tasks of others that took the image up
        // (on boards the uploader may not even see) lose it.
        if (repo.icon_in_own_use(icon_id, caller.account.id))
            refuse(409, "iconInUse", "A task still uses that image. Change the task's icon first.");
        repo.withdraw_icon(icon_id);
    });
}

} // namespace track
