#include "options.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace track {

std::string usage() {
    return R"(Usage: elvotrack-server [serve] [options]
       elvotrack-server create-account NAME [--password-stdin] [--email ADDRESS]
                                            [--display-name NAME] [--data DIR]
       elvotrack-server reset-password NAME [--password-stdin] [--data DIR]

The local Track server: the Track API under /api/track/, the account site, and the web build
under /track/, on 127.0.0.1 only.

Options:
  --port N          port to listen on (default 8765; 0 picks a free port)
  --data DIR        data folder (default $XDG_DATA_HOME/elvotrack-server)
  --mode MODE       "current" (default) or "older": behave as an older server
  --seed FILE       load accounts, boards and work from a JSON file at start (for tests)
  --demo            on a new database, create the account "demo" with sample boards and
                    print its random password
  --threads N       worker threads (default 4)
  --password-stdin  read the password from the first line of standard input
                    (otherwise a random one is made and printed)
  --email ADDRESS   the new account's e-mail address
  --display-name N  the new account's display name
  -h, --help        show this help

The server prints "listening on http://127.0.0.1:PORT/" once it accepts connections, and stops
cleanly on SIGINT or SIGTERM.
)";
}

std::string default_data_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/elvotrack-server";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/elvotrack-server";
}

namespace {
template <class T> bool number(std::string_view s, T& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}
} // namespace

std::optional<std::string> parse_options(int argc, char** argv, Options& o) {
    o.data_dir = default_data_dir();
    int i = 1;
    if (i < argc && argv[i][0] != '-') {
        o.command = argv[i++];
        if (o.command != "serve" && o.command != "create-account" && o.command != "reset-password")
            return "unknown command " + o.command;
        if (o.command != "serve") {
            if (i >= argc || argv[i][0] == '-') return o.command + " needs an account name";
            o.name = argv[i++];
        }
    }
    for (; i < argc; ++i) {
        const std::string_view a = argv[i];
        const auto value = [&](std::string& into) -> bool {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string v;
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--password-stdin") {
            o.password_stdin = true;
        } else if (a == "--port") {
            if (!value(v) || !number(v, o.port)) return "--port needs a number from 0 to 65535";
        } else if (a == "--threads") {
            if (!value(v) || !number(v, o.threads) || o.threads < 1 || o.threads > 64)
                return "--threads needs a number from 1 to 64";
        } else if (a == "--data") {
            if (!value(o.data_dir)) return "--data needs a folder";
        } else if (a == "--seed") {
            if (!value(o.seed_file)) return "--seed needs a file";
        } else if (a == "--email") {
            if (!value(o.email)) return "--email needs an address";
        } else if (a == "--display-name") {
            if (!value(o.display_name)) return "--display-name needs a name";
        } else if (a == "--mode") {
            if (!value(v) || (v != "current" && v != "older")) return "--mode is current or older";
            o.mode = v == "older" ? Mode::older : Mode::current;
        } else {
            return "unknown option " + std::string(a);
        }
    }
    return std::nullopt;
}

} // namespace track
