#pragma once
// The window's geometry rules: fitting the first window to the monitor's work area (physical
// pixels throughout), and the band along its edges that resizes a window without a system frame.

#include <optional>

namespace elvo::host {

inline constexpr int MIN_INNER_WIDTH = 430; // logical pixels
inline constexpr int MIN_INNER_HEIGHT = 640;

struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};
struct Placement {
    Size inner;
    int x = 0, y = 0; // the outer rectangle's top-left corner
};

// The new inner size and position when the window must shrink to fit; nothing when it fits.
std::optional<Placement> fit_to_work_area(Size inner, Size outer, Rect work_area, double scale);

// Without the system frame the window is still resized from its sides and bottom by this band
// (logical pixels); the corners of the bottom edge are wider, to be easier to hit.
inline constexpr double FRAME_EDGE = 6;
inline constexpr double FRAME_CORNER = 14;

enum class FrameEdge { West, East, South, SouthWest, SouthEast };

// The edge under (x, y) in a view of `width` x `height`, or nothing. The top edge is never one:
// the page's own strips own it.
std::optional<FrameEdge> frame_edge(double x, double y, double width, double height);

} // namespace elvo::host
