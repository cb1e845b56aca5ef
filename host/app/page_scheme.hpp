#pragma once
// The page's own origin: a secure custom scheme that serves the embedded page files.

#include <string>
#include <string_view>

namespace elvo::host {

inline constexpr std::string_view PAGE_SCHEME = "elvotrack";
inline constexpr std::string_view PAGE_ORIGIN = "elvotrack://app";
inline constexpr std::string_view START_PAGE = "elvotrack://app/index.html";

// Scripts and connections only from the page's own origin; the suite's site for connections;
// inline styles (the views set style attributes); images and fonts also from data: addresses.
std::string content_security_policy();

// Whether `uri` belongs to the page's own origin.
bool is_page_uri(std::string_view uri);

// Whether `uri` is the app's one document (a fragment aside).
bool is_start_page(std::string_view uri);

// Builds what the scheme serves (on a thread with an 8 MiB stack) and registers the scheme on
// the default web context as secure and CORS-enabled. Ends the process when start-up cannot go
// on, as start-up failures are fatal.
void prepare_page_scheme();

} // namespace elvo::host
