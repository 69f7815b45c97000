#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "platform/system.h"
#include "platform/window.h"

namespace veltrum::platform {

struct CursorAnswer {
    std::optional<CursorPosition> position;
    std::string error;  // set when position is empty, e.g. "failed to get cursor position"
};

// The windowing side of the platform: the event loop, windows with their web views, monitors.
// Created on the main thread, which it binds to; every member but loop().post() and system()
// is for the main thread only.
class Platform {
public:
    virtual ~Platform() = default;

    virtual EventLoop& loop() = 0;
    virtual System& system() = 0;

    // --- Monitors and the pointer ----------------------------------------------------------
    // Every monitor, in the order the system enumerates them. The primary one is the monitor
    // that holds the point 0, 0.
    virtual std::vector<Monitor> monitors() = 0;
    // Where the pointer is, or why the system cannot tell.
    virtual CursorAnswer cursor_position() = 0;

    // Creates a native window and the web view that fills it. Nothing is loaded yet: the
    // caller adds its scripts and then navigates.
    virtual CreatedWindow create_window(const WindowOptions& window, WebViewOptions web_view,
                                        WindowHandlers handlers) = 0;
};

// System services, usable before any display is opened. Implemented by the backend.
std::unique_ptr<System> create_system();

struct PlatformStart {
    std::unique_ptr<Platform> platform;
    std::string error;  // why it failed when platform is null (for example: no display)
};

// Opens the display and the web engine. Implemented by the backend; main thread only.
PlatformStart create_platform(std::shared_ptr<System> system);

}  // namespace veltrum::platform
