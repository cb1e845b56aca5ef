#pragma once
// send_notification: the page's notice of new trouble, shown as a desktop notification. The
// command only checks the texts; the desktop shows the notice and, when the person activates
// it, hands `target` back to the page.

#include "desktop.hpp"
#include "value.hpp"

#include <cstddef>
#include <string_view>

namespace elvo::host {

inline constexpr std::size_t MAX_NOTICE_BYTES = 4096;
inline constexpr std::string_view NOTICE_TOO_LONG = "That notification is too long to show";

Answer send_notification(const Value& args, Context& ctx);

} // namespace elvo::host
