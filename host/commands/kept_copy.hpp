#pragma once
// The kept-copy file "track-cache.json": the page's last good data, bound to the sign-in that
// wrote it through a tag derived from the device token.

#include "value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace elvo::host {

inline constexpr std::string_view CACHE_FILE = "track-cache.json";
inline constexpr std::string_view CACHE_PART_FILE = "track-cache.json.part";
inline constexpr std::uint64_t MAX_CACHE_ENTRY_BYTES = 64ull * 1024 * 1024;
inline constexpr std::uint64_t MAX_CACHE_FILE_BYTES = MAX_CACHE_ENTRY_BYTES + 1024;

inline constexpr std::string_view SIGN_IN_CHANGED = "The sign-in changed while this was read";
inline constexpr std::string_view CACHE_TOO_LARGE =
    "Track's copy of your boards is too large to keep";

// Lower-case hexadecimal SHA-256 of a fixed 16-character label and the token.
std::string sign_in_tag(std::string_view token);

// The tag of the stored device token, or nothing when none is stored.
std::optional<std::string> current_sign_in_tag();

Answer track_cache_tag(const Value& args);
Answer track_cache_read(const Value& args);
Answer track_cache_write(const Value& args);
Answer track_cache_clear(const Value& args);

} // namespace elvo::host
