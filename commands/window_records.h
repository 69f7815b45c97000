#pragma once

// The records that the window and web view groups answer, and the monitor choices behind
// current_monitor, primary_monitor and monitor_from_point. Pure computation over what the
// platform reports, so it is the same on every system.

#include <cstdint>
#include <vector>

#include "base/json_fwd.h"
#include "platform/window.h"

namespace veltrum::commands {

// { x, y } and { width, height } in physical pixels.
Json position_json(platform::PhysicalPosition position);
Json size_json(platform::PhysicalSize size);
// { name, size, position, scaleFactor }; the name is null when the system gives none.
Json monitor_json(const platform::Monitor& monitor);
// A monitor record, or null.
Json monitor_json(const platform::Monitor* monitor);
// { x, y } as numbers with a fraction part.
Json cursor_json(platform::CursorPosition cursor);

// A coordinate of monitor_from_point: the fraction dropped toward zero, beyond the 32-bit range
// the nearest bound, and anything that is not a number 0.
int32_t point_coordinate(double value);

// The monitor that holds the point, or null: no fallback to a nearer one. A monitor holds its
// top-left corner but not its right and bottom edges.
const platform::Monitor* monitor_at(const std::vector<platform::Monitor>& monitors, int32_t x,
                                    int32_t y);

// The monitor holding the largest part of the rectangle; when it lies on none, the nearest one;
// null only when there is no monitor. Ties go to the monitor enumerated first.
const platform::Monitor* monitor_of_area(const std::vector<platform::Monitor>& monitors,
                                         platform::PhysicalPosition position,
                                         platform::PhysicalSize size);

}  // namespace veltrum::commands
