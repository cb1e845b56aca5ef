#include "elvo/app_folder.hpp"
#include "elvo/atomic_file.hpp"
#include "elvo/settings.hpp"
#include "temp_config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace elvo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempConfig;

std::string mode_of(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "missing";
    char text[8];
    std::snprintf(text, sizeof text, "%04o", info.st_mode & 07777);
    return text;
}

std::vector<std::string> part_files(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".part") found.push_back(entry.path().filename());
    return found;
}

TEST(SettingsKeys, WindowAccessFollowsTheKeyTable) {
    const std::string longest = "ui." + std::string(64, 'a');
    struct Case {
        std::string key;
        bool read;
        bool write;
    };
    const std::vector<Case> cases = {
        {"accountToken", false, false},
        {"trackApiBase", false, false},
        {"accountSite", true, false},
        {"accountState", true, true},
        {"accountCache", true, true},
        {"accountName", true, true},
        {"titlebar", true, true},
        {"uiTheme", true, true},
        {"viewPrefs", true, true},
        {"ui.t", true, true},
        {"ui.refresh-Seconds_2.x", true, true},
        {longest, true, true},
        {longest + "a", false, false}, // 68 characters
        {"ui.", false, false},
        {"ui.has space", false, false},
        {"ui.th\xc3\xa9me", false, false},
        {"ui.theme/x", false, false},
        {"UI.theme", false, false},
        {"theme", false, false},
        {"accountToken ", false, false},
        {"", false, false},
    };
    TempConfig config;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(settings::window_may_read(c.key), c.read);
        EXPECT_EQ(settings::window_may_write(c.key), c.write);
        auto got = settings::get_setting(c.key);
        EXPECT_EQ(got.ok(), c.read);
        if (!c.read) {
            EXPECT_EQ(got.error(), settings::kNotAvailable);
        }
        auto set = settings::set_setting(c.key, "v");
        EXPECT_EQ(set.ok(), c.write);
        if (!c.write) {
            EXPECT_EQ(set.error(), settings::kNotAvailable);
        }
    }
    // Only the writable keys reached the file.
    json stored = json::parse(config.read_settings());
    for (const auto& c : cases)
        EXPECT_EQ(stored.contains(c.key), c.write) << c.key;
}

TEST(SettingsKeys, RefusedReadsNeverRevealTheStoredValue) {
    TempConfig config;
    config.write_settings(
        R"({"accountToken":"secret","trackApiBase":"https://x/api","accountSite":"https://a"})");
    EXPECT_EQ(settings::get_setting("accountToken").error(), settings::kNotAvailable);
    EXPECT_EQ(settings::get_setting("trackApiBase").error(), settings::kNotAvailable);
    EXPECT_EQ(settings::get_setting("accountSite").value(), "https://a");
    EXPECT_EQ(settings::read_text("accountToken"), "secret");
}

TEST(SettingsFile, WritesSortedPrettyPrivateFileWithoutFinalLineBreak) {
    TempConfig config;
    ASSERT_TRUE(settings::set_setting("viewPrefs", json{{"b", 1}, {"a", {true, nullptr}}}));
    ASSERT_TRUE(settings::set_setting("ui.theme", "dark"));
    ASSERT_TRUE(settings::set_setting("accountState", json{{"name", "Zo\xc3\xab"}}));
    ASSERT_TRUE(settings::write_key("accountToken", "t0k"));
    ASSERT_TRUE(settings::set_setting("Zzz", 1).ok() == false);
    ASSERT_TRUE(settings::set_setting("titlebar", "integrated"));

    EXPECT_EQ(config.read_settings(), "{\n"
                                      "  \"accountState\": {\n"
                                      "    \"name\": \"Zo\xc3\xab\"\n"
                                      "  },\n"
                                      "  \"accountToken\": \"t0k\",\n"
                                      "  \"titlebar\": \"integrated\",\n"
                                      "  \"ui.theme\": \"dark\",\n"
                                      "  \"viewPrefs\": {\n"
                                      "    \"a\": [\n"
                                      "      true,\n"
                                      "      null\n"
                                      "    ],\n"
                                      "    \"b\": 1\n"
                                      "  }\n"
                                      "}");
    EXPECT_EQ(mode_of(config.settings_file()), "0600");
    EXPECT_EQ(mode_of(config.folder()), "0700");
    EXPECT_TRUE(part_files(config.folder()).empty());
}

TEST(SettingsFile, KeysAreOrderedByBytes) {
    EXPECT_EQ(settings::serialise(json{{"b", 1}, {"B", 2}, {"\xc3\xa9", 3}, {"_", 4}, {"a", 5}}),
              "{\n  \"B\": 2,\n  \"_\": 4,\n  \"a\": 5,\n  \"b\": 1,\n  \"\xc3\xa9\": 3\n}");
    EXPECT_EQ(settings::serialise(json::object()), "{}");
}

TEST(SettingsFile, NullRemovesAndAbsentReadsNull) {
    TempConfig config;
    EXPECT_EQ(settings::get_setting("ui.theme").value(), nullptr);
    EXPECT_FALSE(settings::read_key("ui.theme").has_value());
    ASSERT_TRUE(settings::set_setting("ui.theme", "light"));
    ASSERT_TRUE(settings::set_setting("ui.startView", "home"));
    EXPECT_EQ(settings::get_setting("ui.theme").value(), "light");
    ASSERT_TRUE(settings::set_setting("ui.theme", nullptr));
    EXPECT_EQ(settings::get_setting("ui.theme").value(), nullptr);
    EXPECT_EQ(config.read_settings(), "{\n  \"ui.startView\": \"home\"\n}");
}

TEST(SettingsFile, DamagedFileReadsEmptyAndIsReplacedByTheNextWrite) {
    const std::vector<std::string> damaged = {
        "", "not json", "[1, 2]", "\"text\"", "{\"ui.theme\": \"dark\"", "null", "\xff\xfe{}"};
    for (const auto& text : damaged) {
        SCOPED_TRACE(text);
        TempConfig config;
        config.write_settings(text);
        EXPECT_EQ(settings::get_setting("ui.theme").value(), nullptr);
        EXPECT_EQ(settings::read_all(), json::object());
        ASSERT_TRUE(settings::set_setting("ui.startView", "last"));
        EXPECT_EQ(config.read_settings(), "{\n  \"ui.startView\": \"last\"\n}");
    }
}

TEST(SettingsFile, ForgetAccountRemovesTheFourKeysAndKeepsTheRest) {
    TempConfig config;
    config.write_settings(R"({"accountToken":"t","accountState":{"username":"u"},)"
                          R"("accountCache":{},"accountName":"N","accountSite":"https://a",)"
                          R"("trackApiBase":"https://b/api","ui.theme":"dark"})");
    ASSERT_TRUE(settings::forget_account());
    EXPECT_EQ(settings::read_all(), json({{"accountSite", "https://a"},
                                          {"trackApiBase", "https://b/api"},
                                          {"ui.theme", "dark"}}));
}

TEST(SettingsFile, ReadTextAnswersOnlyNonEmptyTexts) {
    TempConfig config;
    config.write_settings(R"({"a":"x","b":"","c":5,"d":null})");
    EXPECT_EQ(settings::read_text("a"), "x");
    for (auto key : {"b", "c", "d", "missing"})
        EXPECT_FALSE(settings::read_text(key)) << key;
}

TEST(SettingsFile, ConcurrentWritersLoseNothing) {
    TempConfig config;
    constexpr int kThreads = 6, kWrites = 15;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < kWrites; ++i)
                ASSERT_TRUE(
                    settings::set_setting("ui.k" + std::to_string(t) + "-" + std::to_string(i), i));
        });
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(settings::read_all().size(), std::size_t{kThreads * kWrites});
    EXPECT_TRUE(part_files(config.folder()).empty());
}

TEST(SettingsFile, FailedReplacementLeavesNoTemporaryFileAndReportsTheSystemText) {
    TempConfig config;
    fs::create_directories(config.settings_file() / "inside"); // a folder where the file belongs
    auto set = settings::set_setting("ui.theme", "dark");
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error(), "Is a directory");
    EXPECT_TRUE(fs::is_directory(config.settings_file() / "inside"));
    EXPECT_TRUE(part_files(config.folder()).empty());
}

TEST(AppFolder, ResolvesAndCreatesPrivateFolder) {
    TempConfig config;
    ::setenv("XDG_CONFIG_HOME", (config.root() / "deep/er").c_str(), 1);
    auto folder = app_folder();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, config.root() / "deep/er" / std::string(kAppIdentifier));
    EXPECT_EQ(mode_of(config.root() / "deep"), "0700");
    EXPECT_EQ(mode_of(*folder), "0700");

    // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    folder = app_folder();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, config.root() / ".config" / std::string(kAppIdentifier));
}

TEST(AppFolder, UncreatableFolderFailsEveryOperationWithTheFolderText) {
    TempConfig config;
    std::ofstream(config.root() / "file") << "x";
    ::setenv("XDG_CONFIG_HOME", (config.root() / "file").c_str(), 1);
    const std::string want = "Failed to create app config dir: Not a directory";
    EXPECT_EQ(app_folder().error(), want);
    EXPECT_EQ(settings::get_setting("ui.theme").error(), want);
    EXPECT_EQ(settings::set_setting("ui.theme", "dark").error(), want);
    EXPECT_EQ(settings::forget_account().error(), want);
    // The host's own reads answer nothing instead.
    EXPECT_FALSE(settings::read_key("ui.theme"));
    EXPECT_EQ(settings::read_all(), json::object());
}

TEST(AtomicFile, ReplacesContentAndCleansUpOnEveryFailure) {
    TempConfig config;
    const fs::path dir = config.root();
    const fs::path target = dir / "file.json";
    ASSERT_TRUE(replace_file_atomically(target, dir / "file.json.part", "old"));
    ASSERT_TRUE(replace_file_atomically(target, dir / "file.json.part", "new"));
    EXPECT_EQ(mode_of(target), "0600");
    EXPECT_FALSE(fs::exists(dir / "file.json.part"));

    // A stale temporary file is emptied, not appended to.
    std::ofstream(dir / "stale.part") << "leftover leftover leftover";
    ASSERT_TRUE(replace_file_atomically(target, dir / "stale.part", "fresh"));

    struct Case {
        const char* what;
        fs::path temporary;
        fs::path target;
        std::string error;
    };
    fs::create_directories(dir / "busy/child");
    const std::vector<Case> failures = {
        {"temporary cannot be created", dir / "absent/x.part", target, "No such file or directory"},
        {"rename onto a folder", dir / "y.part", dir / "busy", "Is a directory"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.what);
        auto outcome = replace_file_atomically(c.target, c.temporary, "lost");
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), c.error);
        EXPECT_FALSE(fs::exists(c.temporary));
    }
    std::ifstream in(target);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "fresh");
}

} // namespace
} // namespace elvo
