#pragma once
// The suite settings file "settings.json" in the application folder: the page's preferences, the
// remembered account, the device token and the host's address settings.
//
// Every operation finds the folder afresh (creating it when missing) and reads the file afresh, so
// a hand edit takes effect at the next call. A file that is missing, unreadable, not JSON or not an
// object reads as the empty object. Writes are read-modify-write under one process-wide lock and
// replace the file atomically (temporary "settings.json.{pid}-{counter}.part", mode 0600); the file
// is written pretty with two-space indentation, keys in ascending byte order, no final line break.
// Reads take no lock: the rename lets them see the old file or the new one.

#include "elvo/result.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace elvo::settings {

inline constexpr std::string_view kFileName = "settings.json";
inline constexpr std::string_view kNotAvailable = "That setting is not available to the window.";

inline constexpr std::string_view kAccountToken = "accountToken";
inline constexpr std::string_view kTrackApiBase = "trackApiBase";
inline constexpr std::string_view kAccountSite = "accountSite";
inline constexpr std::string_view kAccountState = "accountState";
inline constexpr std::string_view kAccountCache = "accountCache";
inline constexpr std::string_view kAccountName = "accountName";

// Which keys the window (the page) may read and write. Everything not listed is refused both ways:
// the credential and the API base are never readable, the account site is read-only, and a
// preference is "ui." followed by 1 to 64 of [A-Za-z0-9._-].
bool window_may_read(std::string_view key);
bool window_may_write(std::string_view key);

// --- The window's commands (get_setting, set_setting) ---

// The stored value, or null when absent; kNotAvailable for keys the window may not read; the
// folder's failure texts.
Result<nlohmann::json> get_setting(std::string_view key);

// Sets the key, or removes it when `value` is null. kNotAvailable for keys the window may not
// write; the folder's failure texts; the system's error text when the file cannot be replaced.
Status set_setting(std::string_view key, const nlohmann::json& value);

// --- The host's own access (no key rules) ---

// The whole file as an object (empty when missing or unreadable, or when the folder cannot be
// found).
nlohmann::json read_all();

// One key's value; nothing when the folder, the file or the key is missing.
std::optional<nlohmann::json> read_key(std::string_view key);

// One key's value when it is a non-empty text (the device token, the account site...).
std::optional<std::string> read_text(std::string_view key);

// Sets one key (null removes it) in one locked, atomic rewrite.
Status write_key(std::string_view key, const nlohmann::json& value);

// Removes accountToken, accountState, accountCache and accountName in one locked, atomic rewrite;
// other keys stay.
Status forget_account();

// The file's text for an object: two-space indentation, keys in ascending byte order, no final
// line break.
std::string serialise(const nlohmann::json& object);

// The object a file's text stands for: the parsed object, or the empty object.
nlohmann::json parse(std::string_view text);

} // namespace elvo::settings
