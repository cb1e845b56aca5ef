/*
 * Answers the page's caption commands and keeps the maximise button's rectangle, in physical
 * pixels, in the context. titlebar_set_max_button replaces the rectangle, and titlebar_max_hovered
 * reports the flag stored beside it.
 */
#include "caption.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace elvo::host {

namespace {

int to_pixel(double v) {
    // Converting an out-of-range double to int is undefined, so infinities become the nearest
    // limit and NaN becomes 0.
    if (!std::isfinite(v))
        return v > 0 ? std::numeric_limits<std::int32_t>::max()
                     : (v < 0 ? std::numeric_limits<std::int32_t>::min() : 0);
    const double r = std::round(v);
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<int>(r);
}

} // namespace

CaptionState max_button_rect(double x, double y, double width, double height, double scale) {
    // The negated comparisons also catch NaN, which a plain "<= 0" would let through.
    if (!(width > 0) || !(height > 0)) return {};
    CaptionState s;
    s.left = to_pixel(x * scale);
    s.top = to_pixel(y * scale);
    // The far edge is scaled and rounded as a sum: x 1 and width 1 at scale 1.5 give edges 2 and
    // 3, while rounding the width separately would end at 4.
    s.right = to_pixel((x + width) * scale);
    s.bottom = to_pixel((y + height) * scale);
    return s;
}

bool caption_drawn(const Result<nlohmann::json>& stored) {
    // The page's own rule: the stored word when it is one of the two, else the default (drawn).
    return !(stored.ok() && *stored == "system");
}

Answer titlebar_default(const Value&, Context&) {
    return Value(true);
}

Answer titlebar_appearance(const Value&, Context&) {
    // Only platform and style steer the page; the rest describes the buttons it draws.
    return Value{{"platform", "linux"},
                 {"style", "system"},
                 {"layout", ":minimize,maximize,close"},
                 {"icons", Value::object()},
                 {"cornerRadius", 0}};
}

Answer titlebar_install(const Value&, Context& ctx) {
    if (const Status installed = ctx.desktop.install_caption(); !installed)
        return fail(installed.error());
    return Value(nullptr);
}

Answer titlebar_set_max_button(const Value& args, Context& ctx) {
    const auto number = [&](const char* name) {
        const auto& v = args.at(name);
        // A member that is not a number counts as 0, so such a width or height withdraws the
        // button.
        return v.is_number() ? v.get<double>() : 0.0;
    };
    const double scale = ctx.desktop.scale_factor().value_or(1.0);
    // max_button_rect returns a fresh state, so the flag is saved here and put back afterwards.
    const bool hovered = ctx.caption.hovered;
    ctx.caption =
        max_button_rect(number("x"), number("y"), number("width"), number("height"), scale);
    ctx.caption.hovered = hovered;
    return Value(nullptr);
}

Answer titlebar_max_hovered(const Value&, Context& ctx) {
    return Value(ctx.caption.hovered);
}

} // namespace elvo::host
