#pragma once
// The command line: serve (the default), create-account, reset-password.

#include "services/context.hpp"

#include <optional>
#include <string>

namespace track {

struct Options {
    std::string command = "serve";
    std::string name;           // the account of create-account / reset-password
    unsigned short port = 8765; // 0: any free port
    std::string data_dir;
    Mode mode = Mode::current;
    std::string seed_file;
    bool demo = false;
    bool password_stdin = false;
    std::string email;
    std::string display_name;
    unsigned threads = 4;
    bool help = false;
};

// Parses argv; yields a sentence on a mistake.
std::optional<std::string> parse_options(int argc, char** argv, Options& out);
std::string usage();
// $XDG_DATA_HOME/elvotrack-server, else ~/.local/share/elvotrack-server.
std::string default_data_dir();

} // namespace track
