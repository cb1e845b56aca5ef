#pragma once
// Points XDG_CONFIG_HOME (and HOME) at a fresh temporary folder for one test, restoring both after.

#include "elvo/app_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace elvo::testing {

class TempConfig {
public:
    TempConfig() : saved_xdg_(get("XDG_CONFIG_HOME")), saved_home_(get("HOME")) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "elvo-signin-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
        ::setenv("HOME", root_.c_str(), 1);
    }
    ~TempConfig() {
        restore("XDG_CONFIG_HOME", saved_xdg_);
        restore("HOME", saved_home_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempConfig(const TempConfig&) = delete;
    TempConfig& operator=(const TempConfig&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path folder() const { return root_ / std::string(kAppIdentifier); }
    std::filesystem::path settings_file() const { return folder() / "settings.json"; }

    void write_settings(const std::string& text) const {
        std::filesystem::create_directories(folder());
        std::ofstream(settings_file(), std::ios::binary) << text;
    }
    std::string read_settings() const {
        std::ifstream in(settings_file(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static std::optional<std::string> get(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::optional<std::string> saved_xdg_;
    std::optional<std::string> saved_home_;
    std::filesystem::path root_;
};

} // namespace elvo::testing
