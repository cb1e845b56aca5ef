/*
 * Restarts the program with plainer WebKit settings when the web process crashes before a first
 * finished load. The saved command line supplies the arguments, and the environment remembers the
 * attempt: the new process finds both variables set to "1" and shows a label instead of restarting
 * again. A mark on the view, set at its first finished load, makes the crash handler return at
 * once from then on. keep_command_line has to run before a crash can be handled.
 */
#include "renderer_fallback.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace elvo::host {

namespace {

// The settings of WebKit's plainest renderer: no compositing, no DMA-BUF buffers.
constexpr const char* PLAIN_RENDERER[] = {"WEBKIT_DISABLE_COMPOSITING_MODE",
                                          "WEBKIT_DISABLE_DMABUF_RENDERER"};

std::vector<std::string> command_line;

// Both variables must be exactly "1". start_up sets only the DMA-BUF one by default, so that alone
// still leaves a restart to try.
bool plain_renderer_in_use() {
    for (const char* name : PLAIN_RENDERER) {
        const char* value = g_getenv(name);
        if (!value || std::strcmp(value, "1") != 0) return false;
    }
    return true;
}

[[noreturn]] void start_again_plain() {
    for (const char* name : PLAIN_RENDERER)
        g_setenv(name, "1", TRUE);
    std::vector<char*> argv;
    for (std::string& arg : command_line)
        argv.push_back(arg.data());
    // execv needs a null pointer after the last argument; the others point into command_line,
    // which stays untouched until the process is replaced.
    argv.push_back(nullptr);
    // Replacing the process discards unwritten stdio buffers, so they are flushed first.
    std::fflush(nullptr);
    ::execv("/proc/self/exe", argv.data());
    std::fprintf(stderr, "ElvoTrack: could not start again: %s\n", std::strerror(errno));
    ::_exit(1);
}

void show_failure(WebKitWebView* view) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (!GTK_IS_WINDOW(top)) return;
    GtkWindow* window = GTK_WINDOW(top);
    // The window's owner still holds the view, so it keeps a reference past its removal.
    g_object_ref(view);
    // A GtkWindow holds a single child, so the view has to leave before the label can go in.
    gtk_container_remove(GTK_CONTAINER(window), GTK_WIDGET(view));
    GtkWidget* label = gtk_label_new(RENDERER_FAILED_TEXT);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    gtk_container_add(GTK_CONTAINER(window), label);
    gtk_widget_show(label);
    gtk_window_set_decorated(window, TRUE); // the page's caption is gone with the page
}

constexpr const char* LOADED_KEY = "elvo-page-loaded";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) g_object_set_data(G_OBJECT(view), LOADED_KEY, view);
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    if (g_object_get_data(G_OBJECT(view), LOADED_KEY) || reason != WEBKIT_WEB_PROCESS_CRASHED)
        return;
    if (!plain_renderer_in_use()) {
        std::fprintf(stderr, "%s\n", RENDERER_FALLBACK_TEXT);
        start_again_plain();
    }
    std::fprintf(stderr, "%s\n", RENDERER_FAILED_TEXT);
    show_failure(view);
    // Nothing after this starts the renderer again.
    g_signal_stop_emission_by_name(view, "web-process-terminated");
}

} // namespace

void keep_command_line(int argc, char** argv) {
    command_line.assign(argv, argv + argc);
}

void watch_renderer(WebKitWebView* view) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), nullptr);
}

} // namespace elvo::host
