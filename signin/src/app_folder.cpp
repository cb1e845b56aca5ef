/*
 * Finds the user's configuration folder and makes the application's own folder inside it,
 * returning the path. Each call resolves the environment again and creates whatever is missing, so
 * callers need no setup step.
 */
#include "elvo/app_folder.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace elvo {
namespace {

namespace fs = std::filesystem;

Failure folder_failure(std::string_view prefix, const std::string& why) {
    return fail(std::string(prefix) + " " + why);
}

// An environment value that names an absolute folder; relative ones are ignored, as XDG asks.
std::optional<fs::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return fs::path(value);
}

Result<fs::path> config_home() {
    if (auto xdg = absolute_env("XDG_CONFIG_HOME")) return *xdg;
    if (auto home = absolute_env("HOME")) return *home / ".config";
    // sysconf gives -1 when the system names no limit, and the buffer then gets 16384 bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns its error number instead of setting errno, and a user without an entry is
    // a 0 with found left null. The entry's strings lie in buffer, so the path is copied out
    // before the return.
    int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error != 0) return folder_failure(kResolveFolderFailed, std::strerror(error));
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return folder_failure(kResolveFolderFailed, "no home folder is known for this user");
    return fs::path(found->pw_dir) / ".config";
}

// mkdir for each missing component, so every folder made here is private to the user.
Status create_private(const fs::path& folder) {
    fs::path prefix;
    for (const auto& part : folder) {
        // For "/a/b" this tries "/", "/a" and "/a/b" in turn; those that exist already are passed
        // over with their modes unchanged.
        prefix /= part;
        if (::mkdir(prefix.c_str(), 0700) == 0) continue;
        // Saved at once, because the stat below may overwrite errno.
        int error = errno;
        struct stat info {};
        if (error == EEXIST && ::stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        // Something other than a folder has the name, so "Not a directory" tells more than "File
        // exists".
        if (error == EEXIST) error = ENOTDIR;
        return folder_failure(kCreateFolderFailed, std::strerror(error));
    }
    return {};
}

} // namespace

Result<fs::path> app_folder() {
    auto home = config_home();
    if (!home) return fail(home.error());
    // Normalised before anything is made: with "/a/../b" the loop in create_private would
    // otherwise create "/a" on its way.
    fs::path folder = (*home / std::string(kAppIdentifier)).lexically_normal();
    if (auto made = create_private(folder); !made) return fail(made.error());
    return folder;
}

} // namespace elvo
