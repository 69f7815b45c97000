#pragma once

#include <chrono>
#include <functional>

#include "platform/platform.h"

namespace veltrum::platform::testing {

// The backend's platform as the tests that need a display make it: on Windows without the web
// engine, whose runtime Wine lacks (the host window stands in for the web view).
PlatformStart platform_for_tests();

// Handles the system's events on this (the main) thread, before or without the event loop's
// run(), until `done` holds; it is asked at once and after each event. Answers false when it
// still did not hold after `patience`, which only keeps a broken backend from hanging the test.
// Each backend's own file gives both: pump_gtk.cpp, pump_win32.cpp.
bool pump_until(const std::function<bool()>& done,
                std::chrono::seconds patience = std::chrono::seconds(30));

}  // namespace veltrum::platform::testing
