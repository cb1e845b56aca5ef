#pragma once
// The app's mark drawn at the window icon sizes at build time, as PNG files.

#include <cstddef>
#include <vector>

namespace elvo::host {

struct IconPng {
    int size;
    const unsigned char* bytes;
    std::size_t length;
};

extern const std::vector<IconPng> WINDOW_ICONS;

} // namespace elvo::host
