// The Win32 platform: the event loop, windows with their WebView2 web views, and monitors.
#include "platform/win32/win32_platform.h"

#include <windows.h>

#include <shobjidl.h>

#include "platform/thread_check.h"
#include "platform/win32/webview2_environment.h"
#include "platform/win32/webview2_requests.h"
#include "platform/win32/webview2_web_view.h"
#include "platform/win32/win32_event_loop.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window.h"

namespace veltrum::platform {
namespace win32 {
namespace {

// The taskbar groups the windows of a process by its application id, and puts them with the
// Start menu shortcut that carries the same id (the installer gives it to ours). The id is the
// process's, so it is set before the first window shows. Without it (an id the system refuses)
// the taskbar groups by the executable's path, as it does for any program.
void set_process_app_id(const std::string& app_id) {
    if (auto id = wide(app_id)) {
        SetCurrentProcessExplicitAppUserModelID(id->c_str());
    }
}

class Win32Platform final : public Platform {
public:
    Win32Platform(std::shared_ptr<System> system, WebEngine engine)
        : m_system(std::move(system)), m_engine(engine) {}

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
        if (!window.app_id.empty()) {
            set_process_app_id(window.app_id);
        }
        std::string error;
        auto created = Win32Window::create(window, web_view, std::move(handlers), error);
        if (!created) {
            return {nullptr, error};
        }
        if (m_engine == WebEngine::WebView2) {
            // The window exists first; the engine then fills its host. If the engine cannot be
            // made, the window goes again without a word to its handlers.
            if (auto engine_error = attach_engine(*created, std::move(web_view));
                !engine_error.empty()) {
                return {nullptr, engine_error};
            }
        }
        return {created, {}};
    }

private:
    std::string attach_engine(Win32Window& window, WebViewOptions web_view) {
        // No configured arguments and no proxy in this client.
        const std::string arguments = browser_arguments(std::nullopt, std::nullopt);
        auto environment =
            m_environments.get(web_view.data_folder, arguments, m_system->ui_language());
        if (!environment.environment) {
            return environment.error;
        }
        auto made =
            WebView2WebView::create(window.web_view_host(), std::move(environment.environment),
                                    std::move(web_view), window.theme());
        if (!made.view) {
            return made.error;
        }
        window.attach_web_view(std::move(made.view));
        return {};
    }

    std::shared_ptr<System> m_system;
    WebEngine m_engine;
    Win32EventLoop m_loop;
    EnvironmentStore m_environments;
};

}  // namespace

PlatformStart create_platform(std::shared_ptr<System> system, WebEngine engine) {
    return {std::make_unique<Win32Platform>(std::move(system), engine), {}};
}

}  // namespace win32

PlatformStart create_platform(std::shared_ptr<System> system) {
    return win32::create_platform(std::move(system), win32::WebEngine::WebView2);
}

}  // namespace veltrum::platform
