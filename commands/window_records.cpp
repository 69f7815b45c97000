/*
 * Turns monitors, sizes and positions into JSON records and picks the monitor for a point or a
 * rectangle. Both choices compare 64-bit edges built from the 32-bit positions and sizes. A
 * monitor they answer is a pointer into the caller's vector, so it holds only while that vector is
 * alive and unchanged.
 */
#include "commands/window_records.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/json.h"

namespace veltrum::commands {
namespace {

// A rectangle with room for every edge of 32-bit positions and sizes.
struct Area {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;
};

Area area_of(platform::PhysicalPosition position, platform::PhysicalSize size) {
    // Widening comes before the sum: a signed plus an unsigned 32-bit value would wrap, so x -100
    // with width 50 would end at 4294967246 instead of -50.
    return {position.x, position.y, int64_t{position.x} + size.width,
            int64_t{position.y} + size.height};
}

Area area_of(const platform::Monitor& monitor) {
    return area_of(monitor.position, monitor.size);
}

// Both factors fit in 33 bits, so the product fits in an unsigned 64-bit integer.
uint64_t overlap(const Area& a, const Area& b) {
    int64_t width = std::min(a.right, b.right) - std::max(a.left, b.left);
    int64_t height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Spans are negative when the rectangles are apart, so they must be ruled out before the
    // unsigned casts: 0..800 against 1920..3840 gives 800 - 1920 = -1120.
    if (width <= 0 || height <= 0) {
        return 0;
    }
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
}

// How far apart the two rectangles are (0 when they touch or overlap).
double gap(const Area& a, const Area& b) {
    auto apart = [](int64_t low_end, int64_t high_start) {
        return static_cast<double>(std::max<int64_t>(0, high_start - low_end));
    };
    // At most one direction per axis is positive: for 0..800 and 1920..3840 the calls give 1120
    // and 0, so dx is 1120.
    double dx = std::max(apart(a.right, b.left), apart(b.right, a.left));
    double dy = std::max(apart(a.bottom, b.top), apart(b.bottom, a.top));
    return std::hypot(dx, dy);
}

}  // namespace

Json position_json(platform::PhysicalPosition position) {
    return Json{{"x", position.x}, {"y", position.y}};
}

Json size_json(platform::PhysicalSize size) {
    return Json{{"width", size.width}, {"height", size.height}};
}

Json monitor_json(const platform::Monitor& monitor) {
    Json record = Json::object();
    record["name"] = monitor.name ? Json(*monitor.name) : Json(nullptr);
    record["size"] = size_json(monitor.size);
    record["position"] = position_json(monitor.position);
    record["scaleFactor"] = monitor.scale_factor;
    return record;
}

Json monitor_json(const platform::Monitor* monitor) {
    return monitor ? monitor_json(*monitor) : Json(nullptr);
}

Json cursor_json(platform::CursorPosition cursor) {
    return Json{{"x", cursor.x}, {"y", cursor.y}};
}

int32_t point_coordinate(double value) {
    // NaN would pass through the clamp unchanged, and casting it to an integer is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    constexpr auto low = static_cast<double>(std::numeric_limits<int32_t>::min());
    constexpr auto high = static_cast<double>(std::numeric_limits<int32_t>::max());
    // A double holds both bounds exactly, so the clamped value fits the cast: -3.7 gives -3 and
    // 1e12 gives 2147483647.
    return static_cast<int32_t>(std::clamp(std::trunc(value), low, high));
}

const platform::Monitor* monitor_at(const std::vector<platform::Monitor>& monitors, int32_t x,
                                    int32_t y) {
    for (const auto& monitor : monitors) {
        Area area = area_of(monitor);
        if (x >= area.left && x < area.right && y >= area.top && y < area.bottom) {
            return &monitor;
        }
    }
    return nullptr;
}

const platform::Monitor* monitor_of_area(const std::vector<platform::Monitor>& monitors,
                                         platform::PhysicalPosition position,
                                         platform::PhysicalSize size) {
    Area window = area_of(position, size);
    const platform::Monitor* best = nullptr;
    uint64_t best_overlap = 0;
    for (const auto& monitor : monitors) {
        uint64_t shared = overlap(window, area_of(monitor));
        // Starting from 0 with a strict comparison leaves best null when nothing is shared, which
        // leads to the distance pass.
        if (shared > best_overlap) {
            best = &monitor;
            best_overlap = shared;
        }
    }
    if (best) {
        return best;
    }
    // A window of zero width or height also gets here, even inside a monitor, and that monitor
    // then wins with a gap of 0.
    double best_gap = std::numeric_limits<double>::infinity();
    for (const auto& monitor : monitors) {
        double distance = gap(window, area_of(monitor));
        if (distance < best_gap) {
            best = &monitor;
            best_gap = distance;
        }
    }
    return best;
}

}  // namespace veltrum::commands
