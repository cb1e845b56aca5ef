#pragma once
// The native save dialog of save_text_file, shown on the window's thread while a worker waits.

#include "desktop.hpp"

#include <gtk/gtk.h>
#include <string>

namespace elvo::host {

inline constexpr const char* SAVE_DIALOG_TITLE = "Export board as CSV — ElvoTrack";

// Asks where to save `suggested_name`, starting in the person's documents folder. Call it from
// a worker: it waits for the person's answer without holding up the window's thread.
SaveChoice ask_save_path(GtkWindow* parent, const std::string& suggested_name);

} // namespace elvo::host
