// The display that the runner of a display suite started (tests/platform/displays.sh): its scale
// and its monitors, as the runner tells them in the environment.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace veltrum::platform::testing {

// The scale the display runs at: 1 or 2.
inline double display_scale() {
    const char* scale = std::getenv("VELTRUM_TEST_SCALE");
    return scale != nullptr && std::string(scale) == "2" ? 2.0 : 1.0;
}

// How many monitors the display has, side by side: 1 or 2.
inline int display_monitors() {
    const char* count = std::getenv("VELTRUM_TEST_MONITORS");
    return count != nullptr && std::string(count) == "2" ? 2 : 1;
}

// A logical length in the display's physical pixels.
inline uint32_t at_scale(double logical) {
    return static_cast<uint32_t>(std::lround(logical * display_scale()));
}

}  // namespace veltrum::platform::testing
