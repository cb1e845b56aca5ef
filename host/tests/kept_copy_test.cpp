#include "elvo/settings.hpp"
#include "kept_copy.hpp"
#include "temp_config.hpp"
#include "track_request.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace elvo::host;
namespace fs = std::filesystem;

namespace {

class KeptCopy : public ::testing::Test {
protected:
    elvo::testing::TempConfig config;

    void sign_in(const std::string& token) {
        ASSERT_TRUE(elvo::settings::write_key("accountToken", token).ok());
    }
    Value tag() { return track_cache_tag({}).value(); }
    Answer write(const std::string& text, const Value& tag_value) {
        return track_cache_write({{"text", text}, {"tag", tag_value}});
    }
    Value read() { return track_cache_read({}).value(); }
    fs::path file() const { return config.folder() / "track-cache.json"; }
    fs::path part() const { return config.folder() / "track-cache.json.part"; }
    void put_file(const std::string& bytes) const {
        fs::create_directories(config.folder());
        std::ofstream(file(), std::ios::binary) << bytes;
    }
};

} // namespace

TEST_F(KeptCopy, TagIsTheLabelledDigestOfTheToken) {
    // Fixed across builds: a different label would orphan every kept copy.
    EXPECT_EQ(sign_in_tag("device-token-1"),
              "8df93007b5d36c278bf3ac5a6e87b73970f1261513ef0e793d626216f1345c83");
    EXPECT_EQ(tag(), nullptr);
    sign_in("device-token-1");
    EXPECT_EQ(tag(), sign_in_tag("device-token-1"));
}

TEST_F(KeptCopy, RoundTripThenAnotherSignInLosesIt) {
    sign_in("token-a");
    const std::string text = R"({"format":1,"data":"caf\u00e9 ☕"})";
    ASSERT_TRUE(write(text, tag()).ok());
    EXPECT_EQ(read(), text);
    // The file keeps its two members in order, compact.
    std::ifstream in(file());
    std::string stored((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(stored.rfind("{\"tokenTag\":\"" + sign_in_tag("token-a") + "\",\"entry\":", 0), 0u);

    sign_in("token-b");
    EXPECT_EQ(read(), nullptr);
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(KeptCopy, WriteRefusals) {
    EXPECT_EQ(write("x", "whatever").error(), SIGN_IN_FIRST);
    sign_in("token-a");
    const Value first = tag();
    sign_in("token-b");
    EXPECT_EQ(write("x", first).error(), SIGN_IN_CHANGED);
    EXPECT_EQ(write("x", nullptr).error(), SIGN_IN_CHANGED);
    EXPECT_EQ(track_cache_write({{"text", "x"}}).error(), SIGN_IN_CHANGED);
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(KeptCopy, SignedOutReadDeletesTheFile) {
    sign_in("token-a");
    ASSERT_TRUE(write("kept", tag()).ok());
    ASSERT_TRUE(elvo::settings::forget_account().ok());
    EXPECT_EQ(read(), nullptr);
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(KeptCopy, DamagedFilesAreDeletedByTheNextRead) {
    sign_in("token-a");
    const std::string good_tag = sign_in_tag("token-a");
    const std::string damaged[] = {
        "not json",
        "[1,2]",
        R"({"entry":"x"})",
        R"({"tokenTag":")" + good_tag + R"("})",
        R"({"tokenTag":")" + good_tag + R"(","entry":5})",
        R"({"tokenTag":7,"entry":"x"})",
        "",
    };
    for (const auto& bytes : damaged) {
        put_file(bytes);
        EXPECT_EQ(read(), nullptr) << bytes;
        EXPECT_FALSE(fs::exists(file())) << bytes;
    }
}

TEST_F(KeptCopy, LeftoverPartIsRemovedByReadAndClear) {
    sign_in("token-a");
    for (const auto& op : {track_cache_read, track_cache_clear}) {
        fs::create_directories(config.folder());
        std::ofstream(part()) << "half";
        ASSERT_TRUE(op({}).ok());
        EXPECT_FALSE(fs::exists(part()));
    }
}

TEST_F(KeptCopy, EntryLimitAtExactlyAndOneByteOver) {
    sign_in("token-a");
    const std::string at_limit(MAX_CACHE_ENTRY_BYTES, 'a');
    ASSERT_TRUE(write(at_limit, tag()).ok());
    EXPECT_EQ(read().get_ref<const std::string&>().size(), MAX_CACHE_ENTRY_BYTES);

    EXPECT_EQ(write(at_limit + "a", tag()).error(), CACHE_TOO_LARGE);
    EXPECT_EQ(read().get_ref<const std::string&>().size(), MAX_CACHE_ENTRY_BYTES); // old copy kept
}

TEST_F(KeptCopy, FileLimitAtExactlyAndOneByteOver) {
    sign_in("token-a");
    const std::string head = R"({"tokenTag":")" + sign_in_tag("token-a") + R"(","entry":")";
    const std::string tail = "\"}";
    // Padding after the object keeps the file valid JSON while setting its size exactly.
    const auto file_of = [&](std::uint64_t size) {
        std::string bytes = head + "x" + tail;
        bytes.append(size - bytes.size(), ' ');
        return bytes;
    };
    put_file(file_of(MAX_CACHE_FILE_BYTES));
    EXPECT_EQ(read(), "x");
    put_file(file_of(MAX_CACHE_FILE_BYTES + 1));
    EXPECT_EQ(read(), nullptr);
    EXPECT_FALSE(fs::exists(file()));

    // An entry over 64 MiB inside a file under the file limit is not given back either.
    put_file(head + std::string(MAX_CACHE_ENTRY_BYTES + 1, 'e') + tail);
    EXPECT_EQ(read(), nullptr);
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(KeptCopy, FailedReplacementLeavesNoPartAndReportsTheSystemText) {
    sign_in("token-a");
    // A non-empty folder where the file should be: the rename over it fails (even for root).
    fs::create_directories(file() / "occupied");
    const Answer written = write("kept", tag());
    ASSERT_FALSE(written.ok());
    EXPECT_FALSE(written.error().empty());
    EXPECT_FALSE(fs::exists(part()));
    EXPECT_TRUE(fs::exists(file() / "occupied"));

    const Answer cleared = track_cache_clear({});
    ASSERT_FALSE(cleared.ok()); // the folder cannot be unlinked as a file
    EXPECT_FALSE(cleared.error().empty());
}

TEST_F(KeptCopy, ClearOfAMissingFileSucceeds) {
    EXPECT_TRUE(track_cache_clear({}).ok());
    sign_in("token-a");
    ASSERT_TRUE(write("kept", tag()).ok());
    EXPECT_TRUE(track_cache_clear({}).ok());
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(read(), nullptr);
}

TEST_F(KeptCopy, FolderThatCannotBeCreatedGivesTheSettingsText) {
    // The configuration root is a file, so the application folder cannot be made under it.
    const fs::path blocker = config.root() / "blocker";
    std::ofstream(blocker) << "x";
    ::setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    for (const auto& op : {track_cache_read, track_cache_clear}) {
        const Answer a = op({});
        ASSERT_FALSE(a.ok());
        EXPECT_EQ(a.error().rfind("Failed to create app config dir: ", 0), 0u) << a.error();
    }
}
