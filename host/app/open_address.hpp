#pragma once
// A board's address given on the command line (at the start or by a later launch) is handed to
// the page, which opens the board. The page may still be starting, so it is asked again for a
// while; an address that names no board is reported in the log.

#include <string>
#include <webkit2/webkit2.h>

namespace elvo::host {

inline constexpr const char* NOT_A_BOARD_ADDRESS = "ElvoTrack: not the address of a board: ";

void open_address(WebKitWebView* view, const std::string& address);

} // namespace elvo::host
