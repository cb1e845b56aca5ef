#pragma once
// The app as a GtkApplication named by the app id: one instance per session, so one process
// writes the settings and kept-copy files. A second launch hands its command line to the first,
// which comes to the front, and ends.

#include "main_window.hpp"

#include <functional>

namespace elvo::host {

struct AppOptions {
    // Test harness only: false lets several windows run side by side, each its own instance.
    bool unique = true;
    WindowOptions window;
    // Called once the window exists, before it opens (the harness hooks in here).
    std::function<void(MainWindow&)> on_window;
};

// Runs the app until its window closes, then ends the process with the app's exit status: a
// sign-in wait, request or dialog still under way does not hold it open.
[[noreturn]] void run_app(int argc, char** argv, AppOptions options = {});

} // namespace elvo::host
