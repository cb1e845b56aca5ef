#include "startup.hpp"

#include "elvo/app_folder.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace elvo::host {

namespace {

// The render node WebKit would name for the page's process, found without starting EGL: the
// first one, as WebKit itself falls back to; where there is none, a file that names no device,
// which leaves WebKit without one, as EGL's software drawing does.
std::string render_device() {
    std::vector<std::string> nodes;
    if (GDir* dir = g_dir_open("/dev/dri", 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir))
            if (g_str_has_prefix(name, "renderD")) nodes.emplace_back(name);
        g_dir_close(dir);
    }
    if (nodes.empty()) return "/dev/null";
    return "/dev/dri/" + *std::min_element(nodes.begin(), nodes.end());
}

} // namespace

void start_up(int& argc, char**& argv) {
    g_set_prgname(std::string(kAppIdentifier).c_str());
    g_set_application_name(APP_TITLE);
    // The page draws in software (see the window's settings), so the GPU buffer path is never
    // used; probing for it costs a quarter of a second before the first frame and loads the GL
    // stack into every process. A value the person set stays.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    // Before it starts the page's process WebKit looks for the GPU device to hand it by starting
    // EGL in this process: the GL stack (and, without a GPU, LLVM) loaded and a display opened,
    // hundreds of milliseconds on the window's thread for a device the page never draws with.
    // Naming the device skips the search. A device the person named stays.
    g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", render_device().c_str(), FALSE);
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("error while running ElvoTrack: the display could not be opened\n", stderr);
        std::exit(1);
    }
    // Both halves of WM_CLASS name the app id, as the desktop entry's StartupWMClass does (set
    // after GTK's start, which would replace it).
    gdk_set_program_class(std::string(kAppIdentifier).c_str());
}

} // namespace elvo::host
