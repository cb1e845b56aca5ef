#include "window_fit.hpp"

#include <algorithm>

namespace elvo::host {

std::optional<Placement> fit_to_work_area(Size inner, Size outer, Rect work_area, double scale) {
    const int extra_w = std::max(outer.width - inner.width, 0);
    const int extra_h = std::max(outer.height - inner.height, 0);
    const int avail_w = std::max(work_area.width - extra_w, 0);
    const int avail_h = std::max(work_area.height - extra_h, 0);
    const int min_w = static_cast<int>(MIN_INNER_WIDTH * scale);
    const int min_h = static_cast<int>(MIN_INNER_HEIGHT * scale);
    const Size next{std::max(std::min(min_w, inner.width), std::min(avail_w, inner.width)),
                    std::max(std::min(min_h, inner.height), std::min(avail_h, inner.height))};
    if (next == inner) return std::nullopt;
    const int outer_w = next.width + extra_w, outer_h = next.height + extra_h;
    return Placement{next, work_area.x + std::max((work_area.width - outer_w) / 2, 0),
                     work_area.y + std::max((work_area.height - outer_h) / 2, 0)};
}

std::optional<FrameEdge> frame_edge(double x, double y, double width, double height) {
    const bool left = x < FRAME_EDGE, right = x >= width - FRAME_EDGE;
    const bool bottom = y >= height - FRAME_EDGE;
    if (bottom && x < FRAME_CORNER) return FrameEdge::SouthWest;
    if (bottom && x >= width - FRAME_CORNER) return FrameEdge::SouthEast;
    if (bottom) return FrameEdge::South;
    if (y < FRAME_EDGE) return std::nullopt;
    if (left) return FrameEdge::West;
    if (right) return FrameEdge::East;
    return std::nullopt;
}

} // namespace elvo::host
