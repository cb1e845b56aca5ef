#pragma once
// Start-up shared by the program and its test harness.

#include <gtk/gtk.h>

namespace elvo::host {

// How the window, its dialogs and the system name the app.
inline constexpr const char* APP_TITLE = "ElvoTrack";

// Names the process and opens the display; a display that cannot be opened ends the process
// with its text.
void start_up(int& argc, char**& argv);

} // namespace elvo::host
