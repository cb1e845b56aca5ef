/*
 * Finds a window operation by name in a fixed table and runs its handler on the GTK window or the
 * web view. The handlers share one signature, so those without arguments ignore the message. They
 * answer with a value, null when there is nothing to report, or with a failure text. The two drag
 * operations also need the button press that the caller supplies in WindowParts.
 */
#include "window_ops.hpp"

#include <algorithm>
#include <string>

namespace elvo::host {

namespace {

constexpr const char* NO_PRESS = "No pointer press to drag with";
constexpr const char* COLOUR_PARTS = "A colour needs red, green, blue and alpha";

const Value DONE = nullptr;

Answer is_maximized(const Value&, const WindowParts& w) {
    // gboolean is an int, so the cast makes the answer a boolean and not a number.
    return Value(static_cast<bool>(gtk_window_is_maximized(w.window)));
}

Answer toggle_maximize(const Value&, const WindowParts& w) {
    // Maximising and restoring are requests to the window manager, so a query right afterwards can
    // still give the former state.
    if (gtk_window_is_maximized(w.window))
        gtk_window_unmaximize(w.window);
    else
        gtk_window_maximize(w.window);
    return DONE;
}

Answer minimize(const Value&, const WindowParts& w) {
    gtk_window_iconify(w.window);
    return DONE;
}

Answer close_window(const Value&, const WindowParts& w) {
    // This acts like the frame's own close button: a delete-event handler can still keep the
    // window open.
    gtk_window_close(w.window);
    return DONE;
}

Answer start_dragging(const Value&, const WindowParts& w) {
    if (!w.last_press) return fail(NO_PRESS);
    const GdkEventButton& press = *w.last_press;
    gtk_window_begin_move_drag(w.window, static_cast<gint>(press.button),
                               static_cast<gint>(press.x_root), static_cast<gint>(press.y_root),
                               press.time);
    return DONE;
}

Answer start_resize_dragging(const Value& message, const WindowParts& w) {
    if (!w.last_press) return fail(NO_PRESS);
    // The page's caption resizes only from the top; the host's frame band does the rest.
    static constexpr std::pair<std::string_view, GdkWindowEdge> EDGES[] = {
        {"North", GDK_WINDOW_EDGE_NORTH},
        {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
        {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST},
    };
    // A missing direction becomes empty text, which matches no row and is refused below. The match
    // is exact, so "north" is refused too.
    const std::string direction = message.value("direction", "");
    const auto edge = std::find_if(std::begin(EDGES), std::end(EDGES),
                                   [&](const auto& row) { return row.first == direction; });
    if (edge == std::end(EDGES)) return fail("Unknown resize direction: " + direction);
    const GdkEventButton& press = *w.last_press;
    gtk_window_begin_resize_drag(w.window, edge->second, static_cast<gint>(press.button),
                                 static_cast<gint>(press.x_root), static_cast<gint>(press.y_root),
                                 press.time);
    return DONE;
}

Answer set_background_color(const Value& message, const WindowParts& w) {
    // A missing colour becomes an empty array and fails the size check.
    const Value color = message.value("color", Value::array());
    if (!color.is_array() || color.size() != 4) return fail(COLOUR_PARTS);
    double c[4];
    // All four parts, alpha included, come on a 0 to 255 scale and are limited to it before the
    // division. A part that is not a number counts as full: [0, 128, 300, "x"] gives 0, about
    // 0.502, 1 and 1.
    for (std::size_t i = 0; i < 4; ++i)
        c[i] = color[i].is_number() ? std::clamp(color[i].get<double>(), 0.0, 255.0) / 255.0 : 1.0;
    const GdkRGBA rgba{c[0], c[1], c[2], c[3]};
    webkit_web_view_set_background_color(w.view, &rgba);
    return DONE;
}

struct WindowOp {
    std::string_view name;
    Answer (*run)(const Value& message, const WindowParts& w);
};

// The first member is the name that run_window_op compares, so a new operation needs a handler
// above and a row here.
constexpr WindowOp WINDOW_OPS[] = {
    {"isMaximized", is_maximized},
    {"toggleMaximize", toggle_maximize},
    {"minimize", minimize},
    {"close", close_window},
    {"startDragging", start_dragging},
    {"startResizeDragging", start_resize_dragging},
    {"setBackgroundColor", set_background_color},
};

} // namespace

Answer run_window_op(std::string_view name, const Value& message, const WindowParts& parts) {
    for (const WindowOp& op : WINDOW_OPS)
        if (op.name == name) return op.run(message, parts);
    return fail("Unknown window operation: " + std::string(name));
}

} // namespace elvo::host
