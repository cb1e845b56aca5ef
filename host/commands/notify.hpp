#pragma once
// send_notification: the page's notice of new trouble, shown as a desktop notification. The
// command checks the texts and makes them safe to show; the desktop shows the notice and, when
// the person activates it, hands `target` back to the page.

#include "desktop.hpp"
#include "value.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace elvo::host {

inline constexpr std::size_t MAX_NOTICE_BYTES = 4096;
inline constexpr std::size_t MAX_NOTICE_ID_BYTES = 64;
inline constexpr std::string_view NOTICE_TOO_LONG = "That notification is too long to show";
inline constexpr std::string_view NOTICE_BAD_ID = "That notification has no usable name";
inline constexpr std::string_view NOTICE_UNTITLED = "That notification has no title";

// Whether `id` may name a notification: 1 to 64 ASCII letters, digits, '.', '_' or '-'.
bool notice_id_allowed(std::string_view id);

// Text as a notification shows it. Notification servers may read the body as markup (GLib passes
// it on as it is), and task titles come from other people: '<' and '>' become their full-width
// forms, so no tag is ever read and nothing is linked or loaded. Control characters become
// spaces, except line breaks where `lines` allows them.
std::string notice_text(std::string_view text, bool lines);

Answer send_notification(const Value& args, Context& ctx);

} // namespace elvo::host
