#pragma once
// The command line (serve, the default; create-account; reset-password; add-member; remove-member;
// copy-data) and the configuration file.
// Both are read through one table of options, so every option can be set in either; the command
// line wins.

#include "services/context.hpp"

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace track {

struct Options {
    std::string command = "serve";
    std::string name;  // the account of create-account / reset-password / *-member
    std::string board; // the board of add-member / remove-member: its id or name
    std::string role = "member";
    std::string listen_address = "127.0.0.1";
    unsigned short port = 8765; // 0: any free port
    std::string data_dir;
    std::string database;                     // a SQLite file or a postgresql:// address
    std::string public_origin;                // https://host[:port] the server is reached at
    std::vector<std::string> trusted_proxies; // addresses whose forwarded headers count
    bool open_signup = false;
    std::string copy_from, copy_to;
    Mode mode = Mode::current;
    std::string seed_file;
    bool demo = false;
    bool password_stdin = false;
    std::string email;
    std::string display_name;
    unsigned threads = 4;
    std::optional<std::chrono::milliseconds> timeouts; // idle and write, per connection
    bool help = false;
    std::string config_file; // --config; empty: the default file, when there is one
};

// One option: `--name` on the command line, `name = value` in the configuration file.
struct OptionRow {
    std::string_view name;
    std::string_view value_name; // the value in the help ("N"); empty for a switch
    bool in_file;                // false: only this run's business (help, a password, ...)
    std::string_view help;
    // Sets the option from its text (a switch's is "true" or "false"); false when it is wrong,
    // and then `needs` finishes the sentence that says so ("--port needs a number ...").
    bool (*apply)(Options&, std::string_view);
    std::string_view needs;
};

std::span<const OptionRow> option_table();

// Parses argv, first reading the configuration file (--config FILE, else `default_config` when it
// exists); yields a sentence on a mistake.
std::optional<std::string> parse_options(int argc, char** argv, Options& out,
                                         std::string_view default_config = ELVO_SERVER_CONFIG);

// Applies a configuration file's text, one `key = value` a line, "#" starting a comment line.
// `file` names it in the mistakes, which give the line.
std::optional<std::string> apply_config(std::string_view text, std::string_view file, Options& out);

std::string usage();
// $XDG_DATA_HOME/elvotrack-server, else ~/.local/share/elvotrack-server.
std::string default_data_dir();
// What --database names: a file or address given, else track.sqlite3 in the data folder.
std::string database_of(const Options& o);

} // namespace track
