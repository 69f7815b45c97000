#pragma once

// A fake windowing platform for unit tests of the core and of command groups: windows whose
// size, position, flags and monitor the test sets, monitors and a cursor, and scripted user
// events (close requests, destruction, the page's window.close()). No display is needed.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/fake/fake_platform.h"

namespace veltrum::fake {

// What a fake window answers. Made from the window's options; the test may change any of it.
struct FakeWindowState {
    std::string title;
    platform::PhysicalSize inner_size;
    platform::PhysicalSize outer_size;
    platform::PhysicalPosition inner_position;
    platform::PhysicalPosition outer_position;
    double scale_factor = 1.0;
    bool focused = false;
    bool visible = true;
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    bool decorated = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool enabled = true;
    platform::Theme theme = platform::Theme::Light;
};

class FakeWindow : public platform::Window {
public:
    FakeWindow(const platform::WindowOptions& options, platform::WebViewOptions web_view,
               platform::WindowHandlers handlers, double scale_factor = 1.0);

    const std::string& label() const override { return m_label; }
    bool alive() const override { return m_alive; }
    platform::WebView& web_view() override { return m_web_view; }

    // A destroyed window answers zero, false and nothing, as the interface says.
    std::string title() const override;
    platform::PhysicalSize inner_size() const override;
    platform::PhysicalSize outer_size() const override;
    platform::PhysicalPosition inner_position() const override;
    platform::PhysicalPosition outer_position() const override;
    double scale_factor() const override;
    bool is_focused() const override;
    bool is_visible() const override;
    bool is_maximized() const override;
    bool is_minimized() const override;
    bool is_fullscreen() const override;
    bool is_decorated() const override;
    bool is_resizable() const override;
    bool is_maximizable() const override;
    bool is_minimizable() const override;
    bool is_closable() const override;
    bool is_enabled() const override;
    platform::Theme theme() const override;

    void set_title(const std::string& title) override;
    // The window manager of the fake obeys at once, resizable or not.
    void maximize() override;
    void unmaximize() override;
    // Asks close_requested (no handler: close) and destroys the window when allowed.
    void close() override;
    void destroy() override;

    void set_menu(std::shared_ptr<platform::MenuNode> menu,
                  platform::MenuActivation on_activate) override {
        menu_bar = std::move(menu);
        menu_activation = std::move(on_activate);
    }
    std::shared_ptr<platform::MenuNode> menu() const override { return menu_bar; }
    // Records the context menu; choose() reports a choice in it. With `popup_refusal` set, the
    // menu is refused with it instead, as a window without recent input refuses.
    std::optional<std::string> popup_menu(std::shared_ptr<platform::MenuNode> menu,
                                          std::optional<platform::MenuPosition> at,
                                          platform::MenuActivation on_activate) override {
        if (popup_refusal) {
            return popup_refusal;
        }
        popups.push_back({std::move(menu), at});
        popup_activation = std::move(on_activate);
        return std::nullopt;
    }

    // Scripted events, as the user or the page would cause them.
    void user_close() { close(); }
    // The page called window.close(): the web view goes, the window stays.
    void page_close();

    FakeWebView& fake_web_view() { return m_web_view; }
    // The window's handlers, for the test to report window events through them.
    platform::WindowHandlers& handlers() { return m_handlers; }
    const platform::WebViewOptions& web_view_options() const { return m_web_view_options; }
    platform::WebViewHandlers& web_view_handlers() { return m_web_view_options.handlers; }

    const platform::WindowOptions options;
    FakeWindowState state;
    int destroyed_calls = 0;
    int maximize_requests = 0;  // maximize() and unmaximize() calls
    std::shared_ptr<platform::MenuNode> menu_bar;
    platform::MenuActivation menu_activation;
    struct Popup {
        std::shared_ptr<platform::MenuNode> menu;
        std::optional<platform::MenuPosition> at;
    };
    std::vector<Popup> popups;
    platform::MenuActivation popup_activation;
    std::optional<std::string> popup_refusal;

private:
    std::string m_label;
    bool m_alive = true;
    FakeWebView m_web_view;
    platform::WebViewOptions m_web_view_options;
    platform::WindowHandlers m_handlers;
};

// Owns a fake event loop and fake system services; its windows are fake windows. Windows are
// held weakly here: the core owns them, as it does with the real platform.
class FakePlatform : public platform::Platform {
public:
    FakePlatform();

    platform::EventLoop& loop() override { return event_loop; }
    platform::System& system() override { return *fake_system; }

    std::vector<platform::Monitor> monitors() override { return monitor_list; }
    platform::CursorAnswer cursor_position() override { return cursor; }

    platform::CreatedWindow create_window(const platform::WindowOptions& window,
                                          platform::WebViewOptions web_view,
                                          platform::WindowHandlers handlers) override;

    // The window of that label made here, while someone still holds it.
    std::shared_ptr<FakeWindow> window(const std::string& label) const;

    FakeEventLoop event_loop;
    std::shared_ptr<FakeSystem> fake_system = std::make_shared<FakeSystem>();
    std::vector<platform::Monitor> monitor_list;
    platform::CursorAnswer cursor{platform::CursorPosition{}, {}};
    // Scale of new windows (physical pixels per logical pixel).
    double scale_factor = 1.0;
    // New web views confirm their scripts only when the test says so.
    bool confirm_scripts_later = false;
    // When set, create_window fails with this text.
    std::optional<std::string> create_error;
    std::vector<std::weak_ptr<FakeWindow>> created;
};

}  // namespace veltrum::fake
