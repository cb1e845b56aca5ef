#pragma once
// save_text_file, open_in_browser and open_note_link: what a web view may not do by itself.

#include "desktop.hpp"
#include "value.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace elvo::host {

inline constexpr std::uint64_t MAX_SAVE_BYTES = 32ull * 1024 * 1024;
inline constexpr std::string_view SAVE_TOO_LARGE = "that is too much text to save as one file";
inline constexpr std::string_view DEFAULT_SAVE_NAME = "elvotrack.csv";
inline constexpr std::size_t MAX_SAVE_NAME_CHARS = 100;
inline constexpr std::string_view ONLY_SECURE_ADDRESS = "Only a secure web address can be opened";
inline constexpr std::string_view ONLY_NOTE_LINK =
    "Only web and mail addresses can be opened from notes";
inline constexpr std::size_t MAX_NOTE_LINK_BYTES = 4096;
inline constexpr std::string_view COULD_NOT_OPEN_BROWSER = "Could not open the browser: ";
inline constexpr std::string_view NO_BROWSER_FOUND = "no web browser was found";
inline constexpr std::string_view HANDLER_FAILED = "the system's handler for web addresses failed";
// How long opening an address waits for the handler to fail before it counts as started. A
// handler that finds no browser ends within a fraction of this; one that found a browser may
// run as long as the browser does.
inline constexpr std::chrono::milliseconds URL_HANDLER_SETTLE{5000};

// The suggested name reduced to a safe file name (last path part, no control or reserved
// characters, no surrounding spaces or dots, at most 100 characters, a default when empty).
std::string clean_file_name(std::string_view suggested);

// The trimmed address when it may be opened: https, or http whose host is exactly 127.0.0.1, with
// a port.
std::optional<std::string> openable_address(std::string_view url);

// The trimmed address when a link in a person's notes may be opened: http, https (any host) or
// mailto, with no space or control character inside and at most 4 KiB.
std::optional<std::string> note_link_address(std::string_view url);

// Starts `xdg-open url` (argument vector, no shell) and reaps it in the background. Fails when
// the handler cannot be started or ends in failure within `settle` (no browser to be found).
Status spawn_url_handler(const std::string& url,
                         std::chrono::milliseconds settle = URL_HANDLER_SETTLE);

Answer save_text_file(const Value& args, Context& ctx);
Answer open_in_browser(const Value& args, Context& ctx);
Answer open_note_link(const Value& args, Context& ctx);

} // namespace elvo::host
