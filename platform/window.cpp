/*
 * Checks title text and turns computed pixel values into bounded ints; the functions share no
 * state, and rounding comes before the limits.
 */
#include "platform/window.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"

namespace veltrum::platform {

std::optional<std::string> window_title_error(std::string_view title) {
    if (title.find('\0') != std::string_view::npos || !utf8::is_valid(title)) {
        return "the window title is not valid text (a NUL or invalid UTF-8)";
    }
    return std::nullopt;
}

int window_side(double pixels) {
    const double value = std::round(pixels);
    if (!(value > 0)) {  // negative, zero or not a number
        return 0;
    }
    return static_cast<int>(std::min(value, double{kLargestWindowSide}));
}

int window_coordinate(double pixels) {
    const double value = std::round(pixels);
    // std::clamp would hand a NaN through, and casting that to int is undefined; infinities need
    // no case, as they clamp to ±32767.
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(
        std::clamp(value, -double{kLargestWindowCoordinate}, double{kLargestWindowCoordinate}));
}

}  // namespace veltrum::platform
