// ElvoTrack: the desktop window of the page, its host commands and sign-in.

#include "application.hpp"

int main(int argc, char** argv) {
    elvo::host::run_app(argc, argv);
}
