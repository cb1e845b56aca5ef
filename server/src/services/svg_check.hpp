#pragma once
// Whether an uploaded SVG may be kept as an icon. The text is read as strict XML (what a browser's
// XML parser accepts, and less), with character references decoded before anything is judged, and
// only drawing elements and their attributes are let through: nothing that runs, animates, embeds,
// or refers to anything outside the file.

#include <string>

namespace track {

// Pure: why an SVG text is unsafe, or empty.
std::string svg_problem(const std::string& svg);

} // namespace track
