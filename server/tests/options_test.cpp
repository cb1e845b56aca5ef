// The command line and the configuration file, read through one table of options.

#include "options.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

using namespace track;
namespace fs = std::filesystem;

namespace {
// Parses a command line given as words, with `default_config` as the default file.
std::optional<std::string> parse(std::vector<std::string> words, Options& o,
                                 const std::string& default_config = "") {
    // parse_options expects the program's name first, as main receives it, so the callers' words
    // begin with the first real argument.
    words.insert(words.begin(), "elvotrack-server");
    // The pointers lead into words, so words must not grow or change once they are taken, and they
    // are good only until this function returns.
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    return parse_options(static_cast<int>(argv.size()), argv.data(), o, default_config);
}

// Gives a test a folder of its own and removes it with its contents at the end of the scope, so
// paths returned by write must not be used after that.
struct TempFolder {
    fs::path path;
    TempFolder() {
        // mkdtemp writes the chosen letters over the six X's, which is why the name is a
        // modifiable string and not a constant.
        std::string name = (fs::temp_directory_path() / "elvo-options-XXXXXX").string();
        path = ::mkdtemp(name.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    std::string write(const std::string& name, const std::string& text) const {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path is returned.
        std::ofstream(path / name) << text;
        return (path / name).string();
    }
};
} // namespace

TEST(ConfigFile, AppliesOrRefusesWithTheLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"# only a comment\n\n   \n", ""},
        {"port = 9000\ndata=/srv/track\r\n  threads   =  8  \ndemo = true\nmode = older", ""},
        {"seed = /tmp/a # not a comment, part of the value", ""},
        {"port = 9000\nfrobnicate = 1", "s.conf line 2: unknown key \"frobnicate\""},
        {"--port = 9000", "s.conf line 1: unknown key \"--port\""},
        {"\n\nport 9000", "s.conf line 3: expected \"name = value\""},
        {"port = 9000\n# again\nport = 9001", "s.conf line 3: port is already set on line 1"},
        {"port = 70000", "s.conf line 1: port needs a number from 0 to 65535"},
        {"port =", "s.conf line 1: port needs a number from 0 to 65535"},
        {"threads = 0", "s.conf line 1: threads needs a number from 1 to 64"},
        {"mode = newest", "s.conf line 1: mode is current or older"},
        {"demo = yes", "s.conf line 1: demo needs true or false"},
        {"data = ", "s.conf line 1: data needs a folder"},
        // What belongs to one run only is refused in the file.
        {"help = true", "s.conf line 1: help is for the command line only"},
        {"config = other.conf", "s.conf line 1: config is for the command line only"},
        {"password-stdin = true", "s.conf line 1: password-stdin is for the command line only"},
        {"email = a@b.c", "s.conf line 1: email is for the command line only"},
    };
    for (const auto& [text, want] : cases) {
        // A new Options for each row keeps one row's values from reaching the next.
        Options o;
        EXPECT_EQ(apply_config(text, "s.conf", o).value_or(""), want) << text;
    }
    Options o;
    // Rows 2 and 3 are picked by position, so a row inserted before them would make these checks
    // read the wrong text. Row 2 mixes spacing and a carriage return, none of which may end up in
    // the values.
    ASSERT_FALSE(apply_config(cases[2].first, "s.conf", o));
    EXPECT_EQ(o.port, 9000);
    EXPECT_EQ(o.data_dir, "/srv/track");
    EXPECT_EQ(o.threads, 8u);
    EXPECT_TRUE(o.demo);
    EXPECT_EQ(o.mode, Mode::older);
    ASSERT_FALSE(apply_config(cases[3].first, "s.conf", o));
    EXPECT_EQ(o.seed_file, "/tmp/a # not a comment, part of the value");
}

// Every option of the table is a key of the file or refused there by name, and is in the help:
// an option added to the table needs nothing more.
TEST(ConfigFile, KnowsEveryOptionOfTheTable) {
    const std::string help = usage();
    for (const auto& row : option_table()) {
        const std::string name(row.name);
        EXPECT_NE(help.find("--" + name), std::string::npos) << name;
        Options o;
        // An empty value lets one line try any row of the table without knowing what that row
        // accepts.
        const auto problem = apply_config(name + " =", "s.conf", o);
        // An option kept out of the file must give a problem; if there were none, value_or would
        // supply an empty string and the comparison would fail.
        if (!row.in_file) {
            EXPECT_EQ(problem.value_or(""),
                      "s.conf line 1: " + name + " is for the command line only");
        } else if (problem) { // an empty value may be refused, but by this row's own sentence
            EXPECT_EQ(*problem, "s.conf line 1: " + name + " " + std::string(row.needs));
        }
    }
}

TEST(CommandLine, RefusesMistakes) {
    // An option at the end without its value gets the same sentence as one with a bad value. A
    // first word without dashes is taken as a command, hence "unknown command port".
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--port"}, "--port needs a number from 0 to 65535"},
        {{"--port", "x"}, "--port needs a number from 0 to 65535"},
        {{"--threads", "65"}, "--threads needs a number from 1 to 64"},
        {{"--timeouts", "0"}, "--timeouts needs a number of milliseconds from 1 to 3600000"},
        {{"--mode", "new"}, "--mode is current or older"},
        {{"--config"}, "--config needs a file"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"port"}, "unknown command port"},
        {{"create-account"}, "create-account needs an account name"},
        {{"serve", "-x"}, "unknown option -x"},
    };
    for (const auto& [words, want] : cases) {
        Options o;
        // The first word labels a failure, so a row must hold at least one word.
        EXPECT_EQ(parse(words, o).value_or(""), want) << words[0];
    }
}

TEST(CommandLine, FlagsWinOverTheFile) {
    TempFolder dir;
    const auto file = dir.write("server.conf", "port = 9000\ndata = /srv/file\nthreads = 2\n");
    Options o;
    // --config stands after --port, yet the file's 9000 must not replace 9100: precedence does not
    // follow the order of the words.
    ASSERT_FALSE(parse({"serve", "--port", "9100", "--config", file, "--demo"}, o));
    EXPECT_EQ(o.port, 9100);            // the flag
    EXPECT_EQ(o.data_dir, "/srv/file"); // the file
    EXPECT_EQ(o.threads, 2u);
    EXPECT_TRUE(o.demo);

    Options account;
    // The word after create-account is the account's name, and the options after it are still
    // read.
    ASSERT_FALSE(
        parse({"create-account", "ann", "--data", "/srv/flag", "--config", file}, account));
    EXPECT_EQ(account.command, "create-account");
    EXPECT_EQ(account.name, "ann");
    EXPECT_EQ(account.data_dir, "/srv/flag");
}

TEST(CommandLine, ReadsTheDefaultFileOnlyWhenItExists) {
    TempFolder dir;
    const auto file = dir.write("server.conf", "port = 9000\n");
    const auto other = dir.write("other.conf", "port = 9200\n");
    const auto missing = (dir.path / "missing.conf").string();

    Options from_default;
    ASSERT_FALSE(parse({}, from_default, file));
    EXPECT_EQ(from_default.port, 9000);

    Options chosen; // --config replaces the default file, not adds to it
    ASSERT_FALSE(parse({"--config", other}, chosen, file));
    EXPECT_EQ(chosen.port, 9200);

    Options none;
    // A missing default file is no mistake, and the built-in port 8765 stands.
    ASSERT_FALSE(parse({}, none, missing));
    EXPECT_EQ(none.port, 8765);

    Options named;
    // A file named with --config must exist. The readable default given here is not used in its
    // place.
    EXPECT_EQ(parse({"--config", missing}, named, file).value_or(""),
              "could not read the configuration file " + missing + ": No such file or directory");

    Options folder; // a default that exists but cannot be read is a mistake, not a silent default
    EXPECT_EQ(parse({}, folder, dir.path.string()).value_or(""),
              "could not read the configuration file " + dir.path.string() + ": Is a directory");

    // Sets port twice, so reading it always fails. The same file serves for the run with help and
    // the run without.
    const auto broken = dir.write("broken.conf", "port = 1\nport = 2\n");
    Options help; // help is shown whatever the file says
    ASSERT_FALSE(parse({"-h"}, help, broken));
    EXPECT_TRUE(help.help);
    Options refused;
    // The message gives the file's path as it was passed in, followed by the line.
    EXPECT_EQ(parse({}, refused, broken).value_or(""),
              broken + " line 2: port is already set on line 1");
}
