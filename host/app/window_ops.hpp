#pragma once
// The page's operations on its own window (the caption's buttons and drags, the background
// colour), one row each as the command table has one per command.

#include "value.hpp"

#include <gtk/gtk.h>
#include <string_view>
#include <webkit2/webkit2.h>

namespace elvo::host {

struct WindowParts {
    GtkWindow* window;
    WebKitWebView* view;
    // The last button press on the view: window managers honour a drag only if it names it.
    const GdkEventButton* last_press;
};

// Runs the operation `name` with the message's other members; an unknown name is refused.
Answer run_window_op(std::string_view name, const Value& message, const WindowParts& parts);

} // namespace elvo::host
