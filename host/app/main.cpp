// ElvoTrack: the desktop window of the page, its host commands and sign-in.

#include "main_window.hpp"
#include "startup.hpp"

int main(int argc, char** argv) {
    elvo::host::start_up(argc, argv);
    // Lives as long as the process; the process ends from run_until_closed.
    auto* window = new elvo::host::MainWindow();
    window->open();
    elvo::host::run_until_closed();
}
