#include "options.hpp"

#include "routes/site.hpp"
#include "storage/storage.hpp"

#include <algorithm>
#include <array>
#include <boost/asio/ip/address.hpp>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace track {

namespace {
template <class T> bool number(std::string_view s, T& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool flag(std::string_view s, bool& out) {
    if (s != "true" && s != "false") return false;
    out = s == "true";
    return true;
}

bool text(std::string_view s, std::string& out) {
    if (s.empty()) return false;
    out = s;
    return true;
}

constexpr std::string_view kSwitchNeeds = "needs true or false";

bool ip_address(const std::string& text) {
    boost::system::error_code ec;
    boost::asio::ip::make_address(text, ec);
    return !ec;
}

// "127.0.0.1:8765", "0.0.0.0:443", "[::1]:8765".
bool listen_at(std::string_view v, Options& o) {
    const auto colon = v.rfind(':');
    if (colon == std::string_view::npos || !number(v.substr(colon + 1), o.port)) return false;
    std::string address(v.substr(0, colon));
    if (address.size() > 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    o.listen_address = address;
    return ip_address(address);
}

bool proxies(std::string_view v, Options& o) {
    o.trusted_proxies.clear();
    while (!v.empty()) {
        const auto comma = v.find(',');
        const std::string one(v.substr(0, comma));
        if (!ip_address(one)) return false;
        o.trusted_proxies.push_back(one);
        v = comma == std::string_view::npos ? std::string_view() : v.substr(comma + 1);
    }
    return !o.trusted_proxies.empty();
}

constexpr std::array<std::string_view, 6> kCommands = {
    "serve", "create-account", "reset-password", "add-member", "remove-member", "copy-data"};

const OptionRow kOptions[] = {
    {"config", "FILE", false,
     "read options from FILE (default " ELVO_SERVER_CONFIG
     ",\nwhen it exists); options given here win",
     [](Options& o, std::string_view v) { return text(v, o.config_file); }, "needs a file"},
    {"port", "N", true, "port to listen on (default 8765; 0 picks a free port)",
     [](Options& o, std::string_view v) { return number(v, o.port); },
     "needs a number from 0 to 65535"},
    {"listen", "ADDR:PORT", true, "address and port to listen on (default 127.0.0.1:8765)",
     [](Options& o, std::string_view v) { return listen_at(v, o); },
     "needs an address and a port, such as 127.0.0.1:8765"},
    {"public-origin", "URL", true,
     "the https://host[:port] people reach the server at through a\nproxy: its name is answered "
     "besides the loopback names, cookies are Secure",
     [](Options& o, std::string_view v) {
         const auto origin = public_origin(v);
         if (origin) o.public_origin = *origin;
         return origin.has_value();
     },
     "needs https://host[:port]"},
    {"trust-proxy", "ADDR,...", true, "proxies whose X-Forwarded-For is believed",
     [](Options& o, std::string_view v) { return proxies(v, o); },
     "needs IP addresses separated by commas"},
    {"open-signup", "", true, "let people make their own account on the sign-in page",
     [](Options& o, std::string_view v) { return flag(v, o.open_signup); }, kSwitchNeeds},
    {"data", "DIR", true, "data folder (default $XDG_DATA_HOME/elvotrack-server)",
     [](Options& o, std::string_view v) { return text(v, o.data_dir); }, "needs a folder"},
    {"database", "DB", true,
     "a SQLite file (default DIR/track.sqlite3) or a PostgreSQL address\n"
     "(postgresql://user:password@host:port/database)",
     [](Options& o, std::string_view v) { return text(v, o.database); },
     "needs a file or a postgresql:// address"},
    {"mode", "MODE", true, "\"current\" (default) or \"older\": behave as an older server",
     [](Options& o, std::string_view v) {
         if (v != "current" && v != "older") return false;
         o.mode = v == "older" ? Mode::older : Mode::current;
         return true;
     },
     "is current or older"},
    {"seed", "FILE", true, "load accounts, boards and work from a JSON file at start (for tests)",
     [](Options& o, std::string_view v) { return text(v, o.seed_file); }, "needs a file"},
    {"demo", "", true,
     "on a new database, create the account \"demo\" with sample boards and\nprint its random "
     "password",
     [](Options& o, std::string_view v) { return flag(v, o.demo); }, kSwitchNeeds},
    {"threads", "N", true, "worker threads (default 4)",
     [](Options& o, std::string_view v) {
         return number(v, o.threads) && o.threads >= 1 && o.threads <= 64;
     },
     "needs a number from 1 to 64"},
    {"timeouts", "MS", true,
     "how long a connection may stay idle, and an answer take to send, in\nmilliseconds "
     "(default 30000; for tests)",
     [](Options& o, std::string_view v) {
         unsigned ms = 0;
         if (!number(v, ms) || ms < 1 || ms > 3'600'000) return false;
         o.timeouts = std::chrono::milliseconds(ms);
         return true;
     },
     "needs a number of milliseconds from 1 to 3600000"},
    {"password-stdin", "", false,
     "read the password from the first line of standard input\n(otherwise a random one is made "
     "and printed)",
     [](Options& o, std::string_view v) { return flag(v, o.password_stdin); }, kSwitchNeeds},
    {"email", "ADDRESS", false, "the new account's e-mail address",
     [](Options& o, std::string_view v) { return text(v, o.email); }, "needs an address"},
    {"display-name", "NAME", false, "the new account's display name",
     [](Options& o, std::string_view v) { return text(v, o.display_name); }, "needs a name"},
    {"role", "ROLE", false, "add-member: \"member\" (default) or \"moderator\"",
     [](Options& o, std::string_view v) {
         if (v != "member" && v != "moderator") return false;
         o.role = v;
         return true;
     },
     "is member or moderator"},
    {"from", "PATH", false, "copy-data: the SQLite file to copy",
     [](Options& o, std::string_view v) { return text(v, o.copy_from); }, "needs a SQLite file"},
    {"to", "ADDRESS", false, "copy-data: the empty PostgreSQL database to copy into",
     [](Options& o, std::string_view v) { return is_postgres_address(v) && text(v, o.copy_to); },
     "needs a postgresql:// address"},
    {"help", "", false, "show this help",
     [](Options& o, std::string_view v) { return flag(v, o.help); }, kSwitchNeeds},
};

const OptionRow* find_option(std::string_view name) {
    for (const auto& row : kOptions)
        if (row.name == name) return &row;
    return nullptr;
}

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::optional<std::string> read_file(const std::string& path, std::string& out) {
    const auto failed = [&] {
        return "could not read the configuration file " + path + ": " + std::strerror(errno);
    };
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return failed();
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        out.append(buffer, got);
    if (std::ferror(file.get())) return failed();
    return std::nullopt;
}
} // namespace

std::span<const OptionRow> option_table() {
    return kOptions;
}

std::string usage() {
    std::string options;
    for (const auto& row : kOptions) {
        std::string left = "  --" + std::string(row.name);
        if (!row.value_name.empty()) left += " " + std::string(row.value_name);
        left.resize(std::max<size_t>(left.size() + 2, 20), ' ');
        std::string help(row.help);
        for (size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += 21)
            help.insert(at + 1, 20, ' ');
        options += left + help + "\n";
    }
    return R"(Usage: elvotrack-server [serve] [options]
  or:  elvotrack-server create-account NAME [--password-stdin] [--email ADDRESS] [--display-name NAME]
  or:  elvotrack-server reset-password NAME [--password-stdin]
  or:  elvotrack-server add-member BOARD NAME [--role member|moderator]
  or:  elvotrack-server remove-member BOARD NAME
  or:  elvotrack-server copy-data --from PATH --to postgresql://...

The Track server: the Track API under /api/track/, the account site, and the web build under
/track/. By default on 127.0.0.1 only, with its data in one SQLite file. BOARD is a board's id or
its exact name.

Options:
)" + options +
           R"(  -h                same as --help

Every option but those of one run (config, help, password-stdin, email, display-name, role, from,
to) can be set in
the configuration file instead, one "name = value" a line: "port = 8765", "demo = true".

The server prints "listening on http://ADDRESS:PORT/track/" once it accepts connections, and
stops cleanly on SIGINT or SIGTERM.
)";
}

std::string default_data_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/elvotrack-server";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/elvotrack-server";
}

std::string database_of(const Options& o) {
    return o.database.empty() ? o.data_dir + "/track.sqlite3" : o.database;
}

std::optional<std::string> apply_config(std::string_view text, std::string_view file,
                                        Options& out) {
    std::map<std::string_view, size_t> seen; // key -> the line that set it
    size_t number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        if (line.empty() || line.front() == '#') continue;
        const auto where = std::string(file) + " line " + std::to_string(number) + ": ";
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) return where + "expected \"name = value\"";
        const auto key = trim(line.substr(0, equals));
        const auto value = trim(line.substr(equals + 1));
        const OptionRow* row = find_option(key);
        if (!row) return where + "unknown key \"" + std::string(key) + "\"";
        if (!row->in_file) return where + std::string(key) + " is for the command line only";
        if (const auto [at, fresh] = seen.emplace(row->name, number); !fresh)
            return where + std::string(key) + " is already set on line " +
                   std::to_string(at->second);
        if (!row->apply(out, value))
            return where + std::string(key) + " " + std::string(row->needs);
    }
    return std::nullopt;
}

std::optional<std::string> parse_options(int argc, char** argv, Options& o,
                                         std::string_view default_config) {
    o.data_dir = default_data_dir();
    int i = 1;
    if (i < argc && argv[i][0] != '-') {
        o.command = argv[i++];
        if (std::find(kCommands.begin(), kCommands.end(), o.command) == kCommands.end())
            return "unknown command " + o.command;
        if (o.command == "add-member" || o.command == "remove-member") {
            if (i >= argc || argv[i][0] == '-') return o.command + " needs a board";
            o.board = argv[i++];
        }
        if (o.command != "serve" && o.command != "copy-data") {
            if (i >= argc || argv[i][0] == '-') return o.command + " needs an account name";
            o.name = argv[i++];
        }
    }
    // The flags are gathered first and applied after the configuration file, so they win.
    std::vector<std::pair<const OptionRow*, std::string_view>> given;
    Options flags_only;
    for (; i < argc; ++i) {
        const std::string_view a = argv[i];
        const OptionRow* row = a == "-h"             ? find_option("help")
                               : a.starts_with("--") ? find_option(a.substr(2))
                                                     : nullptr;
        if (!row) return "unknown option " + std::string(a);
        std::string_view value = "true";
        if (!row->value_name.empty()) value = i + 1 < argc ? argv[++i] : "";
        if (!row->apply(flags_only, value))
            return "--" + std::string(row->name) + " " + std::string(row->needs);
        given.emplace_back(row, value);
    }
    if (flags_only.help) {
        o.help = true;
        return std::nullopt;
    }

    std::string config = flags_only.config_file;
    if (config.empty()) {
        std::error_code ec;
        if (!default_config.empty() && std::filesystem::exists(default_config, ec))
            config = default_config;
    }
    if (!config.empty()) {
        std::string text;
        if (auto problem = read_file(config, text)) return problem;
        if (auto problem = apply_config(text, config, o)) return problem;
    }
    for (const auto& [row, value] : given)
        row->apply(o, value);
    if (o.command == "copy-data" && (o.copy_from.empty() || o.copy_to.empty()))
        return "copy-data needs --from PATH and --to postgresql://...";
    return std::nullopt;
}

} // namespace track
