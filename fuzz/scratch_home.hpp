#pragma once
// A private configuration home for harnesses that touch the settings and kept-copy files: a fresh
// folder (in memory when /dev/shm exists, so the many flushed writes stay cheap) named by
// XDG_CONFIG_HOME, removed when the process ends.

#include "elvo/app_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace elvo::fuzzing {

class ScratchHome {
public:
    ScratchHome() {
        const std::filesystem::path shm = "/dev/shm";
        const auto parent =
            std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
        root_ = parent / ("elvo-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_);
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
        folder_ = root_ / std::string(kAppIdentifier);
    }
    ~ScratchHome() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path root_;
    std::filesystem::path folder_;
};

} // namespace elvo::fuzzing
