#pragma once
// Some systems cannot run WebKit's renderer as set up (no usable EGL display or GPU buffers): the
// web process dies before the page ever loads, and a window that just starts it again stays blank
// and busy. The first such death starts the program again with WebKit's plainest renderer
// settings; when even those fail, the window says so and stops trying.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace elvo::host {

inline constexpr const char* RENDERER_FALLBACK_TEXT =
    "ElvoTrack: the page's renderer stopped before the page loaded; starting again without "
    "compositing and GPU buffers";
inline constexpr const char* RENDERER_FAILED_TEXT =
    "ElvoTrack could not draw its page on this system: WebKit's renderer stops before the page "
    "loads.";

// Remembers how the program was started, to start it again the same way.
void keep_command_line(int argc, char** argv);

// Watches the view's web process until the page first loads. Call before anything else answers
// the web process's end (the navigation guard starts the page again).
void watch_renderer(WebKitWebView* view);

} // namespace elvo::host
