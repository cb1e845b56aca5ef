// The settings file and the kept-copy file under faults: a full file system refuses a write with
// the system's text and leaves the old file whole; a writer killed at any moment leaves a file that
// parses and holds one complete version, never a mix.

#include "elvo/settings.hpp"
#include "kept_copy.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;
using namespace elvo::host;
namespace settings = elvo::settings;

namespace {

constexpr const char* kToken = "fault-token";

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Version n of a value: a number and padding long enough that a write takes a while, so kills
// land in every phase of it. Its digits repeat in the padding, so a torn mix of two is caught.
std::string version(unsigned n, std::size_t bytes = 48 * 1024) {
    const std::string mark = std::to_string(n) + ":";
    std::string out;
    while (out.size() < bytes)
        out += mark;
    return out;
}

// The number of a complete version, or -1 when the text is not exactly one.
long version_number(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 9) return -1;
    for (std::size_t i = 0; i < colon; ++i)
        if (text[i] < '0' || text[i] > '9') return -1;
    const unsigned n = static_cast<unsigned>(std::stoul(text.substr(0, colon)));
    return version(n, text.size()) == text && text.size() >= 48 * 1024 ? static_cast<long>(n) : -1;
}

// One kind of file under test: how to write version n, and what the file now holds.
struct Target {
    const char* name;
    std::function<elvo::Status(const std::string&)> write;
    std::function<std::optional<std::string>()> read_back; // nothing: the file did not parse
    const char* file;
};

std::vector<Target> targets() {
    return {
        {"settings", [](const std::string& v) { return settings::set_setting("ui.fault", v); },
         []() -> std::optional<std::string> {
             // Strictly: the file itself must be JSON, not merely read leniently as empty.
             const json j = json::parse(read_file(fs::path(std::getenv("XDG_CONFIG_HOME")) /
                                                  "com.elvooffice.elvotrack" / "settings.json"),
                                        nullptr, false);
             if (!j.is_object() || !j.contains("ui.fault") || !j["ui.fault"].is_string() ||
                 j.value("accountToken", "") != kToken)
                 return std::nullopt;
             return j["ui.fault"].get<std::string>();
         },
         "settings.json"},
        {"kept copy",
         [](const std::string& v) -> elvo::Status {
             const auto answer =
                 track_cache_write(Value{{"text", v}, {"tag", sign_in_tag(kToken)}});
             if (!answer) return elvo::fail(answer.error());
             return {};
         },
         []() -> std::optional<std::string> {
             const auto answer = track_cache_read(Value::object());
             if (!answer || !answer->is_string()) return std::nullopt;
             return answer->get<std::string>();
         },
         "track-cache.json"},
    };
}

class FileFaults : public ::testing::TestWithParam<Target> {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("elvo-faults-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(std::random_device{}()));
        fs::create_directories(root_ / "config");
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    void TearDown() override {
        if (mounted_) ::umount2((root_ / "config").c_str(), MNT_DETACH);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path folder() const { return root_ / "config" / "com.elvooffice.elvotrack"; }
    void sign_in() { ASSERT_TRUE(settings::write_key("accountToken", kToken).ok()); }

    // A 64 KiB file system in place of the configuration home; false when mounting is refused.
    bool mount_small_tmpfs(std::string& why) {
        if (::mount("tmpfs", (root_ / "config").c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
            why = std::strerror(errno);
            return false;
        }
        mounted_ = true;
        return true;
    }

    fs::path root_;
    bool mounted_ = false;
};

TEST_P(FileFaults, FullFileSystemRefusesWithTheSystemTextAndKeepsTheOldFile) {
    const Target& target = GetParam();
    std::string why;
    if (!mount_small_tmpfs(why))
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << why
                     << "); run as root to test a full file system";
    sign_in();
    const std::string old = version(7, 8 * 1024);
    ASSERT_TRUE(target.write(old).ok());
    const std::string before = read_file(folder() / target.file);

    // More than the whole file system: the write must fail part-way.
    const auto full = target.write(version(8, 96 * 1024));
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error(), std::strerror(ENOSPC));
    EXPECT_EQ(read_file(folder() / target.file), before);
    EXPECT_EQ(target.read_back(), old);
    for (const auto& entry : fs::directory_iterator(folder()))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();

    // Once there is room again, writing works.
    EXPECT_TRUE(target.write(version(9, 8 * 1024)).ok());
    EXPECT_EQ(target.read_back(), version(9, 8 * 1024));
}

TEST_P(FileFaults, WriterKilledAtRandomMomentsLeavesOneWholeVersion) {
    const Target& target = GetParam();
    sign_in();
    ASSERT_TRUE(target.write(version(0)).ok());
    std::mt19937 random(12345);
    long last = 0;
    for (int round = 0; round < 25; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Repeated writes of ever newer versions until killed.
            for (unsigned n = static_cast<unsigned>(last) + 1;; ++n)
                if (!target.write(version(n)).ok()) ::_exit(3);
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(200, 20'000)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

        const auto held = target.read_back();
        ASSERT_TRUE(held.has_value()) << target.name << " did not parse after round " << round;
        const long n = version_number(*held);
        ASSERT_GE(n, last) << target.name << " holds a mix or an older version in round " << round;
        last = n;
    }
    // A leftover temporary file from a killed writer never stops the next write.
    ASSERT_TRUE(target.write(version(static_cast<unsigned>(last) + 1)).ok());
    EXPECT_EQ(target.read_back(), version(static_cast<unsigned>(last) + 1));
}

INSTANTIATE_TEST_SUITE_P(HostFiles, FileFaults, ::testing::ValuesIn(targets()),
                         [](const auto& info) {
                             return std::string(info.param.name) == "settings" ? "Settings"
                                                                               : "KeptCopy";
                         });

} // namespace
