// Where the device token is kept. SecretStore.* run in a D-Bus session of their own with a real
// Secret Service (gnome-keyring, see tests/with-keyring); SettingsFileOnly.* run with no session
// bus at all. CTest runs each group in its own setting.

#include "elvo/settings.hpp"
#include "elvo/token_store.hpp"
#include "temp_config.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace elvo::token {
namespace {

using nlohmann::json;
using testing::TempConfig;

json file_of(const TempConfig& config) {
    return json::parse(config.read_settings(), nullptr, false);
}

TEST(SecretStore, ANewTokenIsKeptInTheStoreAndNeverInTheFile) {
    ASSERT_TRUE(secret_store_running()) << "the test's own keyring is not running";
    TempConfig config;
    config.write_settings(R"({"accountSite": "http://localhost:1", "accountToken": "stale"})");
    ASSERT_TRUE(store_token("fresh"));
    EXPECT_EQ(read_token(), "fresh");
    const json file = file_of(config);
    EXPECT_FALSE(file.contains("accountToken")) << file;
    EXPECT_EQ(file["accountSite"], "http://localhost:1");

    {
        // Another settings folder (another profile) has no token of its own.
        TempConfig other;
        EXPECT_EQ(read_token(), std::nullopt);
        ASSERT_TRUE(store_token("other"));
        EXPECT_EQ(read_token(), "other");
    }
    EXPECT_EQ(read_token(), "fresh");
}

TEST(SecretStore, ATokenInTheFileMovesIntoTheStoreAtStart) {
    ASSERT_TRUE(secret_store_running());
    TempConfig config;
    config.write_settings(R"({"accountToken": "from-file", "ui.theme": "dark"})");
    EXPECT_EQ(read_token(), "from-file") << "readable before it moves";
    move_token_to_secret_store();
    EXPECT_EQ(read_token(), "from-file");
    EXPECT_EQ(file_of(config), json({{"ui.theme", "dark"}}));
    move_token_to_secret_store(); // nothing left to move: nothing changes
    EXPECT_EQ(read_token(), "from-file");
}

TEST(SecretStore, ForgettingTheAccountEmptiesStoreAndFile) {
    ASSERT_TRUE(secret_store_running());
    TempConfig config;
    ASSERT_TRUE(store_token("kept"));
    // A token written into the file by hand meanwhile goes too.
    config.write_settings(R"({"accountToken": "by-hand", "accountState": {}, "accountName": "A",
                              "accountCache": {}, "titlebar": "system"})");
    ASSERT_TRUE(forget_account());
    EXPECT_EQ(read_token(), std::nullopt);
    EXPECT_EQ(file_of(config), json({{"titlebar", "system"}}));
    ASSERT_TRUE(forget_account()) << "nothing to forget is fine";
}

TEST(SettingsFileOnly, WithoutASecretStoreTheTokenIsInTheFile) {
    ASSERT_FALSE(secret_store_running());
    TempConfig config;
    EXPECT_EQ(read_token(), std::nullopt);
    ASSERT_TRUE(store_token("t1"));
    EXPECT_EQ(file_of(config)["accountToken"], "t1");
    EXPECT_EQ(read_token(), "t1");
    move_token_to_secret_store(); // nowhere to move it
    EXPECT_EQ(file_of(config)["accountToken"], "t1");
    ASSERT_TRUE(forget_account());
    EXPECT_FALSE(file_of(config).contains("accountToken"));
    EXPECT_EQ(read_token(), std::nullopt);
}

} // namespace
} // namespace elvo::token
