/*
 * Checks a notice from the page, rewrites its title and body for display and passes it to the
 * desktop. send_notification refuses on total size, id and blank title, in that order, before
 * anything is shown.
 */
#include "notify.hpp"

#include "utf8.hpp"

#include <algorithm>

namespace elvo::host {

bool notice_id_allowed(std::string_view id) {
    const auto allowed = [](char c) {
        // Explicit ranges keep the test to ASCII whatever the locale.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    };
    // The empty test is needed because all_of is true for an empty range.
    return !id.empty() && id.size() <= MAX_NOTICE_ID_BYTES &&
           std::all_of(id.begin(), id.end(), allowed);
}

std::string notice_text(std::string_view text, bool lines) {
    std::string shown;
    shown.reserve(text.size());
    // The arguments came from JSON, so the text is valid UTF-8.
    std::string_view rest = text;
    while (!rest.empty()) {
        char32_t c = 0;
        const std::size_t n = std::max<std::size_t>(elvo::text::utf8_sequence(rest, c), 1);
        // Each bracket grows from one byte to three, so the reserved size is only a starting
        // point. The line break must be tested before is_control, which would turn it into a
        // space.
        if (c == U'<')
            shown += "\xEF\xBC\x9C"; // U+FF1C
        else if (c == U'>')
            shown += "\xEF\xBC\x9E"; // U+FF1E
        else if (c == U'\n' && lines)
            shown += '\n';
        else if (elvo::text::is_control(c))
            shown += ' ';
        else
            shown.append(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    return shown;
}

Answer send_notification(const Value& args, Context& ctx) {
    const auto& id = args.at("id").get_ref<const std::string&>();
    const auto& title = args.at("title").get_ref<const std::string&>();
    const auto& body = args.at("body").get_ref<const std::string&>();
    const auto& target = args.at("target").get_ref<const std::string&>();
    // The page's notices are a line or four; anything longer is not one of them.
    if (id.size() + title.size() + body.size() + target.size() > MAX_NOTICE_BYTES)
        return fail(std::string(NOTICE_TOO_LONG));
    if (!notice_id_allowed(id)) return fail(std::string(NOTICE_BAD_ID));
    if (trim_space(title).empty()) return fail(std::string(NOTICE_UNTITLED));
    // The title loses its line breaks and the body keeps them; target goes through unchanged.
    const Notice notice{id, notice_text(trim_space(title), false), notice_text(body, true), target};
    if (const Status shown = ctx.desktop.notify(notice); !shown) return fail(shown.error());
    return Value(nullptr);
}

} // namespace elvo::host
