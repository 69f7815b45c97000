// The Win32 platform: the event loop, windows and monitors.
#include <windows.h>

#include "platform/platform.h"
#include "platform/thread_check.h"
#include "platform/win32/win32_event_loop.h"
#include "platform/win32/win32_window.h"

namespace veltrum::platform {
namespace win32 {
namespace {

class Win32Platform final : public Platform {
public:
    explicit Win32Platform(std::shared_ptr<System> system) : m_system(std::move(system)) {}

    EventLoop& loop() override { return m_loop; }
    System& system() override { return *m_system; }

    std::vector<Monitor> monitors() override {
        VELTRUM_ASSERT_MAIN_THREAD();
        return all_monitors();
    }

    CursorAnswer cursor_position() override {
        VELTRUM_ASSERT_MAIN_THREAD();
        POINT point{};
        if (!GetCursorPos(&point)) {
            return {std::nullopt, "failed to get cursor position"};
        }
        return {CursorPosition{static_cast<double>(point.x), static_cast<double>(point.y)}, {}};
    }

    CreatedWindow create_window(const WindowOptions& window, WebViewOptions web_view,
                                WindowHandlers handlers) override {
        VELTRUM_ASSERT_MAIN_THREAD();
        std::string error;
        auto created = Win32Window::create(window, web_view, std::move(handlers), error);
        if (!created) {
            return {nullptr, error};
        }
        return {created, {}};
    }

private:
    std::shared_ptr<System> m_system;
    Win32EventLoop m_loop;
};

}  // namespace
}  // namespace win32

PlatformStart create_platform(std::shared_ptr<System> system) {
    return {std::make_unique<win32::Win32Platform>(std::move(system)), {}};
}

}  // namespace veltrum::platform
