#include "application.hpp"

#include "elvo/app_folder.hpp"
#include "elvo/token_store.hpp"
#include "open_address.hpp"
#include "page_scheme.hpp"
#include "renderer_fallback.hpp"
#include "startup.hpp"

#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Last: Xlib's macros (Status among them) would clash with the names above.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace elvo::host {

namespace {

struct App {
    AppOptions options;
    GtkApplication* gtk = nullptr;
    MainWindow* window = nullptr;
};

// Whether the launch that asked for the window named the moment it was made (a launcher's
// startup id or activation token): GTK then brings the window forward with that time.
bool launch_gave_time(GApplicationCommandLine* command_line) {
    GVariant* data =
        command_line ? g_application_command_line_get_platform_data(command_line) : nullptr;
    if (!data) return false;
    GVariantDict dict;
    g_variant_dict_init(&dict, data);
    const bool gave = g_variant_dict_contains(&dict, "desktop-startup-id") ||
                      g_variant_dict_contains(&dict, "activation-token");
    g_variant_dict_clear(&dict);
    g_variant_unref(data);
    return gave;
}

// When a later launch happened, for bringing the window forward: the launcher's own moment when
// it named one (GTK holds it), else now. A launch from a terminal names none, and window managers
// keep a window without a moment from taking the focus; the person asked for it just now.
guint32 launch_time(GtkWindow* window, GApplicationCommandLine* command_line) {
#ifdef GDK_WINDOWING_X11
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (!launch_gave_time(command_line) && gdk_window && GDK_IS_X11_WINDOW(gdk_window))
        return gdk_x11_get_server_time(gdk_window);
#endif
    return GDK_CURRENT_TIME;
}

// What the launch gave after the program's name.
std::vector<std::string> launch_arguments(GApplicationCommandLine* command_line) {
    std::vector<std::string> given;
    if (!command_line) return given;
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
    for (int i = 1; i < argc; ++i)
        given.emplace_back(argv[i]);
    g_strfreev(argv);
    return given;
}

// The first launch opens the window; every later one brings it to the front. A board's address
// given to either opens that board.
void show_window(App& app, GApplicationCommandLine* command_line) {
    if (app.window) {
        app.window->present(launch_time(app.window->window(), command_line));
    } else {
        // Lives as long as the process, which ends when the window closes.
        app.window = new MainWindow(app.gtk, app.options.window);
        if (app.options.on_window) app.options.on_window(*app.window);
        app.window->open();
    }
    for (const std::string& address : launch_arguments(command_line))
        open_address(app.window->view(), address);
}

void on_startup(GApplication*, gpointer) {
    // Only the instance that opens the window builds the page's files.
    prepare_page_scheme();
    // A token left in the settings file moves into the desktop's secret store, which may first
    // ask to be unlocked: on a thread of its own, never in the way of the window's first drawing.
    std::thread(token::move_token_to_secret_store).detach();
}

int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
    show_window(*static_cast<App*>(data), command_line);
    return 0;
}

void on_activate(GApplication*, gpointer data) {
    show_window(*static_cast<App*>(data), nullptr);
}

} // namespace

void run_app(int argc, char** argv, AppOptions options) {
    keep_command_line(argc, argv);
    start_up(argc, argv);
    auto flags = G_APPLICATION_HANDLES_COMMAND_LINE;
    if (!options.unique) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    // Without a session bus GApplication runs as an instance of its own, so the app still starts.
    auto* app = new App{std::move(options),
                        gtk_application_new(std::string(kAppIdentifier).c_str(), flags)};
    g_signal_connect(app->gtk, "startup", G_CALLBACK(on_startup), nullptr);
    g_signal_connect(app->gtk, "command-line", G_CALLBACK(on_command_line), app);
    g_signal_connect(app->gtk, "activate", G_CALLBACK(on_activate), app);
    const int status = g_application_run(G_APPLICATION(app->gtk), argc, argv);
    std::fflush(nullptr);
    // Workers may still wait on the network or the sign-in listener; nothing of theirs is kept.
    ::_exit(status);
}

} // namespace elvo::host
