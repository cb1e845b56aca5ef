#pragma once
// Fitting the first window to the monitor's work area (physical pixels throughout).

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

} // namespace elvo::host
