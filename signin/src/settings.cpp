/*
 * Keeps the settings as one JSON object in a file of the application's folder. Reads load the
 * whole file afresh, so there is no cache to go stale; writes go through update, which reads,
 * changes and replaces the file under one lock. The window's calls, get_setting and set_setting,
 * first test the key against the allowed names, while the host's own read_key, read_text and
 * write_key take any key.
 */
#include "elvo/settings.hpp"

#include "elvo/app_folder.hpp"
#include "elvo/atomic_file.hpp"
#include "elvo/unique_fd.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <unistd.h>

namespace elvo::settings {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kPreferencePrefix = "ui.";
// Counts the part after the prefix, so a whole preference key may have 67 characters.
constexpr std::size_t kPreferenceNameMax = 64;

// Keys the window may both read and write, besides the "ui." preferences.
constexpr std::array<std::string_view, 6> kWindowKeys = {kAccountState, kAccountCache, kAccountName,
                                                         "titlebar",    "uiTheme",     "viewPrefs"};

// Orders every read-modify-write of the file within this process.
std::mutex write_lock;
// Names each write's temporary file; process-wide, 0 for the first write of the run.
std::atomic<unsigned long long> write_counter{0};

bool is_preference_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// "ui.theme" passes; "ui." alone fails for its empty name, and "ui.a/b" for the slash.
bool is_preference_key(std::string_view key) {
    if (!key.starts_with(kPreferencePrefix)) return false;
    std::string_view name = key.substr(kPreferencePrefix.size());
    if (name.empty() || name.size() > kPreferenceNameMax) return false;
    for (char c : name)
        if (!is_preference_char(c)) return false;
    return true;
}

bool is_window_key(std::string_view key) {
    for (auto allowed : kWindowKeys)
        if (key == allowed) return true;
    return is_preference_key(key);
}

// Any failure to read gives the empty object, as a damaged file does.
json read_file(const fs::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return json::object();
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return json::object();
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return parse(text);
}

// The change runs with write_lock held, and the mutex is not recursive, so it must not call
// anything that writes settings.
Status update(const std::function<void(json&)>& change) {
    auto folder = app_folder();
    if (!folder) return fail(folder.error());
    std::lock_guard hold(write_lock);
    fs::path file = *folder / std::string(kFileName);
    // Read inside the lock: two writers starting from the same content would otherwise each save
    // their own change, and the later one would undo the other's. Readers need no lock, as the
    // rename shows them either the old file or the new one.
    json object = read_file(file);
    change(object);
    // For process 1234 the first write's name ends in ".1234-0.part". The process number keeps two
    // running copies apart, and being in the same folder lets the rename replace the target in one
    // step.
    fs::path temporary = *folder / (std::string(kFileName) + "." + std::to_string(::getpid()) +
                                    "-" + std::to_string(write_counter.fetch_add(1)) + ".part");
    return replace_file_atomically(file, temporary, serialise(object));
}

} // namespace

// The account site may be read by the window but not written, so the page cannot choose where the
// token is sent. The token's own key is in neither list.
bool window_may_read(std::string_view key) {
    return key == kAccountSite || is_window_key(key);
}

bool window_may_write(std::string_view key) {
    return is_window_key(key);
}

json parse(std::string_view text) {
    json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
    // Valid JSON of another type, such as an array, also becomes the empty object, so callers can
    // use find and erase without a type test.
    return value.is_object() ? value : json::object();
}

std::string serialise(const json& object) {
    // nlohmann's object is a std::map, whose string order is byte order.
    return object.dump(2, ' ', false, json::error_handler_t::replace);
}

json read_all() {
    auto folder = app_folder();
    if (!folder) return json::object();
    return read_file(*folder / std::string(kFileName));
}

// A key stored as null gives a JSON null, while nullopt means the key is absent.
std::optional<json> read_key(std::string_view key) {
    json object = read_all();
    auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    return *found;
}

std::optional<std::string> read_text(std::string_view key) {
    auto value = read_key(key);
    if (!value || !value->is_string()) return std::nullopt;
    std::string text = value->get<std::string>();
    // An empty string counts as not set, so callers test for one case.
    if (text.empty()) return std::nullopt;
    return text;
}

Result<json> get_setting(std::string_view key) {
    if (!window_may_read(key)) return fail(std::string(kNotAvailable));
    // Unlike read_key, this reports a folder that cannot be resolved or made. A missing key is an
    // answer, null.
    auto folder = app_folder();
    if (!folder) return fail(folder.error());
    json object = read_file(*folder / std::string(kFileName));
    auto found = object.find(key);
    return found == object.end() ? json(nullptr) : *found;
}

Status set_setting(std::string_view key, const json& value) {
    if (!window_may_write(key)) return fail(std::string(kNotAvailable));
    return write_key(key, value);
}

Status write_key(std::string_view key, const json& value) {
    return update([&](json& object) {
        // Null removes the key and does not store a null; removing an absent key is no error,
        // though the file is still rewritten.
        if (value.is_null())
            object.erase(std::string(key));
        else
            object[std::string(key)] = value;
    });
}

Status forget_account() {
    return update([](json& object) {
        // The four keys go in one update, so a reader never finds the token gone with the
        // remembered name still there. The configured site stays.
        for (auto key : {kAccountToken, kAccountState, kAccountCache, kAccountName})
            object.erase(std::string(key));
    });
}

} // namespace elvo::settings
