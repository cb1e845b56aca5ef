#pragma once
// The per-user application folder that holds the settings file and the kept-copy file.

#include "elvo/result.hpp"

#include <filesystem>
#include <string_view>

namespace elvo {

// Reverse-domain name of the application; it names the folder.
inline constexpr std::string_view kAppIdentifier = "com.elvooffice.elvotrack";

inline constexpr std::string_view kResolveFolderFailed = "Failed to resolve app config dir:";
inline constexpr std::string_view kCreateFolderFailed = "Failed to create app config dir:";

// $XDG_CONFIG_HOME/<identifier> (default ~/.config/<identifier>), resolved afresh on every call
// and created with its missing parents (mode 0700) when absent. Failure texts: kResolveFolderFailed
// or kCreateFolderFailed, each followed by a space and the system's text.
Result<std::filesystem::path> app_folder();

} // namespace elvo
