#pragma once
// Handing work to the window's thread (GLib's default main context) from any thread.

#include <glib.h>
#include <memory>

namespace elvo::host {

// Runs `job` once on the window's thread; the job is owned until it has run, or until the
// context drops it unrun.
template <class Job> void on_window_thread(Job job) {
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<Job*>(data))();
            return G_SOURCE_REMOVE;
        },
        std::make_unique<Job>(std::move(job)).release(),
        [](gpointer data) { const std::unique_ptr<Job> owned(static_cast<Job*>(data)); });
}

} // namespace elvo::host
