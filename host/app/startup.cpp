#include "startup.hpp"

#include "elvo/app_folder.hpp"

#include <cstdio>
#include <cstdlib>

namespace elvo::host {

void start_up(int& argc, char**& argv) {
    g_set_prgname(std::string(kAppIdentifier).c_str());
    g_set_application_name(APP_TITLE);
    // The page draws in software (see the window's settings), so the GPU buffer path is never
    // used; probing for it costs a quarter of a second before the first frame and loads the GL
    // stack into every process. A value the person set stays.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("error while running ElvoTrack: the display could not be opened\n", stderr);
        std::exit(1);
    }
    // Both halves of WM_CLASS name the app id, as the desktop entry's StartupWMClass does (set
    // after GTK's start, which would replace it).
    gdk_set_program_class(std::string(kAppIdentifier).c_str());
}

} // namespace elvo::host
