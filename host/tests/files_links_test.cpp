#include "fake_desktop.hpp"
#include "files_links.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace elvo::host;
namespace fs = std::filesystem;

TEST(CleanFileName, Table) {
    const std::string long_name(150, 'n');
    const struct {
        std::string suggested, clean;
    } cases[] = {
        {"board.csv", "board.csv"},
        {"../reports/Q1: plan?.csv", "Q1 plan.csv"},
        {"C:\\Users\\me\\out.csv", "out.csv"},
        {"  ..board.csv..  ", "board.csv"},
        {". . board . .", ". board ."}, // one pass of each step, as specified
        {"...", "elvotrack.csv"},
        {"", "elvotrack.csv"},
        {"dir/", "elvotrack.csv"},
        {"a<b>c\"d|e*f", "abcdef"},
        {"tab\there\x7f.csv", "tabhere.csv"},
        {"c1\xc2\x85x.csv", "c1x.csv"},
        {"caf\xc3\xa9 \xe2\x98\x95.csv", "caf\xc3\xa9 \xe2\x98\x95.csv"},
        {long_name, std::string(100, 'n')},
        {std::string(99, 'n') + "\xc3\xa9\xc3\xa9",
         std::string(99, 'n') + "\xc3\xa9"}, // characters
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean_file_name(c.suggested), c.clean) << c.suggested;
}

namespace {

// An address a page hands over, and what reaches the system's handler (nothing: refused).
struct AddressCase {
    const char* url;
    std::optional<std::string> opened;
};

// Each allowed address reaches the desktop trimmed; every other is refused with `refusal` and
// reaches nothing.
void expect_opens(Answer (*handler)(const Value&, Context&),
                  std::initializer_list<AddressCase> cases, std::string_view refusal) {
    fakes::FakeHost host;
    for (const auto& c : cases) {
        host.desktop.opened.clear();
        const Answer a = handler({{"url", c.url}}, host.context);
        if (c.opened) {
            ASSERT_TRUE(a.ok()) << c.url;
            EXPECT_EQ(host.desktop.opened, std::vector<std::string>{*c.opened}) << c.url;
        } else {
            ASSERT_FALSE(a.ok()) << c.url;
            EXPECT_EQ(a.error(), refusal) << c.url;
            EXPECT_TRUE(host.desktop.opened.empty()) << c.url;
        }
    }
}

} // namespace

TEST(OpenableAddress, Table) {
    expect_opens(open_in_browser,
                 {
                     {"https://example.org/a", "https://example.org/a"},
                     {"  https://example.org/a \n", "https://example.org/a"},
                     {"http://127.0.0.1:8123/cb?x=1", "http://127.0.0.1:8123/cb?x=1"},
                     {"HTTPS://example.org", std::nullopt},
                     {"http://localhost:8123/", std::nullopt},
                     {"http://example.org/", std::nullopt},
                     {"http://127.0.0.1/", std::nullopt}, // no port
                     {"file:///etc/passwd", std::nullopt},
                     {"javascript:alert(1)", std::nullopt},
                     {"https:/", std::nullopt},
                     {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
                     {"http://127.0.0.1:8123#done", "http://127.0.0.1:8123#done"},
                     // Each begins like the loopback address and names another host.
                     {"http://127.0.0.1:@evil.example/", std::nullopt},
                     {"http://127.0.0.1:8123@evil.example/", std::nullopt},
                     {"http://127.0.0.1:8123\\@evil.example/", std::nullopt},
                     {"http://127.0.0.1:8123\\evil.example/", std::nullopt},
                     {"http://127.0.0.1.evil.example:8123/", std::nullopt},
                     {"http://127.0.0.1:8123:80/", std::nullopt},
                     {"http://127.0.0.1:8123 @evil.example/", std::nullopt},
                     {"http://127.0.0.1:0/", std::nullopt},
                     {"http://127.0.0.1:65536/", std::nullopt},
                 },
                 ONLY_SECURE_ADDRESS);
}

// Links in notes: web and mail addresses of any host, nothing else, nothing with a space or
// control character that could make the handler read two arguments or another address.
TEST(NoteLinkAddress, Table) {
    expect_opens(
        open_note_link,
        {
            {"https://example.org/a?b=c#d", "https://example.org/a?b=c#d"},
            {"http://example.org/", "http://example.org/"},
            {"HTTP://Example.org/", "HTTP://Example.org/"},
            {" mailto:ann@example.test\n", "mailto:ann@example.test"},
            {"mailto:", std::nullopt},
            {"http://", std::nullopt},
            {"javascript:alert(1)", std::nullopt},
            {"file:///etc/passwd", std::nullopt},
            {"data:text/html,x", std::nullopt},
            {"/track/b/1", std::nullopt},
            {"//example.org/", std::nullopt},
            {"-https://example.org/", std::nullopt},
            {"https://example.org/a b", std::nullopt},
            {"https://example.org/\x01", std::nullopt},
            {"https://example.org/\xc2\x85x", std::nullopt}, // U+0085, a line break to some
        },
        ONLY_NOTE_LINK);
    EXPECT_FALSE(note_link_address("https://x.test/" + std::string(MAX_NOTE_LINK_BYTES, 'a')));
}

namespace {

// Puts a stand-in xdg-open first on PATH for one test.
class FakeUrlHandler {
public:
    explicit FakeUrlHandler(std::string_view then = "") {
        std::string pattern = (fs::temp_directory_path() / "elvo-xdg-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        log_ = dir_ / "argv.txt";
        std::ofstream script(dir_ / "xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log_.string()
               << ".tmp'\nmv '" << log_.string() << ".tmp' '" << log_.string() << "'\n"
               << then << "\n";
        script.close();
        fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
        saved_path_ = std::getenv("PATH");
        ::setenv("PATH", (dir_.string() + ":" + saved_path_).c_str(), 1);
    }
    ~FakeUrlHandler() {
        ::setenv("PATH", saved_path_.c_str(), 1);
        fs::remove_all(dir_);
    }
    // The arguments the handler received, once it has run.
    std::string wait_for_argv() const {
        for (int i = 0; i < 500 && !fs::exists(log_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(log_);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_, log_;
    std::string saved_path_;
};

} // namespace

TEST(SpawnUrlHandler, PassesTheAddressAsOneArgumentWithoutAShell) {
    FakeUrlHandler handler;
    const std::string url = "https://example.org/a b;$(touch pwned)&x=1";
    ASSERT_TRUE(spawn_url_handler(url).ok());
    EXPECT_EQ(handler.wait_for_argv(), url + "\n");
    EXPECT_FALSE(fs::exists(handler.dir() / "pwned"));
}

TEST(SpawnUrlHandler, AHandlerThatFailsAtOnceIsReportedOneThatKeepsRunningIsNot) {
    const struct {
        const char* script; // what the stand-in xdg-open does
        std::optional<std::string_view> failure;
    } cases[] = {
        {"exit 0", std::nullopt},
        {"exit 3", NO_BROWSER_FOUND}, // xdg-open found no program for the address
        {"exit 4", HANDLER_FAILED},
        {"sleep 5", std::nullopt}, // a browser run in the foreground: started, not failed
    };
    for (const auto& c : cases) {
        FakeUrlHandler handler(c.script);
        const elvo::Status started =
            spawn_url_handler("https://example.org", std::chrono::milliseconds(1500));
        if (!c.failure) {
            EXPECT_TRUE(started.ok()) << c.script;
        } else {
            ASSERT_FALSE(started.ok()) << c.script;
            EXPECT_EQ(started.error(),
                      std::string(COULD_NOT_OPEN_BROWSER) + std::string(*c.failure));
        }
    }
}

TEST(SpawnUrlHandler, MissingHandlerGivesTheBrowserText) {
    const std::string saved = std::getenv("PATH");
    ::setenv("PATH", "/nonexistent", 1);
    const elvo::Status started = spawn_url_handler("https://example.org");
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().rfind(COULD_NOT_OPEN_BROWSER, 0), 0u) << started.error();
    EXPECT_GT(started.error().size(), COULD_NOT_OPEN_BROWSER.size());
}

namespace {

struct SaveFixture : ::testing::Test {
    fakes::FakeHost host;
    fs::path dir;
    SaveFixture() {
        std::string pattern = (fs::temp_directory_path() / "elvo-save-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
    }
    ~SaveFixture() override { fs::remove_all(dir); }
    Answer save(const std::string& name, const std::string& contents) {
        return save_text_file({{"suggestedName", name}, {"contents", contents}}, host.context);
    }
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

} // namespace

TEST_F(SaveFixture, WritesTheBytesAsGivenAndAnswersThePath) {
    const fs::path target = dir / "out.csv";
    std::ofstream(target) << "older and longer content";
    host.desktop.save_choice = std::optional<std::string>(target.string());
    const std::string text = "\xEF\xBB\xBFtitle,status\r\n\"a\",done\r\n";
    const Answer a = save("../x/My: board?.csv", text);
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a.value(), target.string());
    EXPECT_EQ(host.desktop.suggested, std::vector<std::string>{"My board.csv"});
    EXPECT_EQ(slurp(target), text);
}

TEST_F(SaveFixture, CancelAnswersNullAndWritesNothing) {
    const Answer a = save("board.csv", "x");
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a.value(), nullptr);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(SaveFixture, RefusalsAndFailures) {
    // Over 32 MiB: refused before any dialog.
    EXPECT_EQ(save("a.csv", std::string(MAX_SAVE_BYTES + 1, 'x')).error(), SAVE_TOO_LARGE);
    EXPECT_TRUE(host.desktop.suggested.empty());

    // The dialog's own failure passes through.
    host.desktop.save_choice = elvo::fail("The chosen place is not a local file");
    EXPECT_EQ(save("a.csv", "x").error(), "The chosen place is not a local file");

    // A path that cannot be written names itself and the system's text.
    const std::string blocked = (dir / "missing-folder" / "a.csv").string();
    host.desktop.save_choice = std::optional<std::string>(blocked);
    const Answer a = save("a.csv", "x");
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "could not write " + blocked + ": No such file or directory");
}

TEST_F(SaveFixture, ExactlyThirtyTwoMebibytesIsSaved) {
    const fs::path target = dir / "big.csv";
    host.desktop.save_choice = std::optional<std::string>(target.string());
    ASSERT_TRUE(save("big.csv", std::string(MAX_SAVE_BYTES, 'x')).ok());
    EXPECT_EQ(fs::file_size(target), MAX_SAVE_BYTES);
}
