#pragma once

#include <cstdint>

namespace veltrum::platform {

// A point in physical pixels (device pixels, not the page's CSS pixels).
struct PhysicalPosition {
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
    uint32_t width = 0;
    uint32_t height = 0;

    bool operator==(const PhysicalSize&) const = default;
};

}  // namespace veltrum::platform
