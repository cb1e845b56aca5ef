#pragma once
// The window-caption commands: the page draws the caption, the host lets it.

#include "desktop.hpp"
#include "value.hpp"

namespace elvo::host {

// The Maximise button's CSS rectangle scaled to physical pixels, each edge rounded and limited to
// the 32-bit signed range; all zero (withdrawn) unless width and height are both above 0.
CaptionState max_button_rect(double x, double y, double width, double height, double scale);

// Whether the page will draw the caption, from the stored `titlebar` setting (absent or
// unreadable: the platform default, which draws it). The window maps without the system frame
// then, so the frame neither flashes nor moves the page when the caption is installed.
bool caption_drawn(const Result<nlohmann::json>& stored);

Answer titlebar_default(const Value& args, Context& ctx);
Answer titlebar_appearance(const Value& args, Context& ctx);
Answer titlebar_install(const Value& args, Context& ctx);
Answer titlebar_set_max_button(const Value& args, Context& ctx);
Answer titlebar_max_hovered(const Value& args, Context& ctx);

} // namespace elvo::host
