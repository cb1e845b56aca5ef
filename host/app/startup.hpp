#pragma once
// Start-up shared by the program and its test harness.

#include <gtk/gtk.h>

namespace elvo::host {

// How the window, its dialogs and the system name the app.
inline constexpr const char* APP_TITLE = "ElvoTrack";

// Builds the page's scheme on its 8 MiB thread and opens the display; fatal failures end the
// process with their texts.
void start_up(int& argc, char**& argv);

// Runs the event loop until the window closes, then ends the process at once: a sign-in wait,
// request or dialog still under way does not hold it open.
[[noreturn]] void run_until_closed();

} // namespace elvo::host
