#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace veltrum::platform::win32 {

class WindowMenus;
class FileDropTarget;

// The web view of a Windows window: a child window of the class BRIDGE_WEBVIEW (the host)
// that covers the window's client area, and whatever web engine fills it.
class HostedWebView : public WebView {
public:
    // The host window, or null once it is gone.
    virtual HWND host() const = 0;
    // The window resized the host to its new client area.
    virtual void host_resized() {}
    // The host window is being destroyed (with its window): the engine goes with it.
    virtual void host_gone() = 0;
    // The window's theme, which the page's preferred colour scheme follows.
    virtual void set_theme(Theme) {}
};

// The host window alone, without an engine: it shows nothing, it keeps the scripts it is given
// without running them, and it loads no page, so url() stays empty. The Windows build's window
// suite runs on it, since Wine has no WebView2 runtime.
class HostWebView final : public HostedWebView {
public:
    HostWebView(std::string label, HWND host) : m_label(std::move(label)), m_host(host) {}
    ~HostWebView() override;
    HostWebView(const HostWebView&) = delete;
    HostWebView& operator=(const HostWebView&) = delete;

    const std::string& label() const override { return m_label; }
    void add_document_start_script(const std::string& source, std::function<void()> done) override;
    void evaluate_script(const std::string&) override {}
    void call_script_function(const std::string&,
                              std::vector<std::pair<std::string, std::string>>) override {}
    std::string url() const override { return {}; }
    void navigate(const std::string&) override {}
    bool alive() const override { return m_host != nullptr; }
    PhysicalPosition position() const override;
    PhysicalSize size() const override;

    HWND host() const override { return m_host; }
    void host_gone() override;

    // Takes drags of files onto the host window and reports them to `report`; an empty answer
    // means it does, otherwise the answer is why it cannot.
    std::string take_file_drops(std::function<void(const FileDrag&)> report);
    // The host's drop target while it takes file drops, else null.
    FileDropTarget* drop_target() const { return m_drop; }

private:
    std::string m_label;
    HWND m_host;
    std::vector<std::string> m_scripts;
    FileDropTarget* m_drop = nullptr;  // one reference held
};

// A top-level window of the class "Window Class" whose client area the web view's host
// window covers.
class Win32Window final : public Window, public std::enable_shared_from_this<Win32Window> {
public:
    // Creates the native window; nothing when the system refuses, with its message in `error`.
    static std::shared_ptr<Win32Window> create(const WindowOptions& options,
                                               const WebViewOptions& web_view,
                                               WindowHandlers handlers, std::string& error);
    ~Win32Window() override;

    const std::string& label() const override { return m_label; }
    bool alive() const override { return m_window != nullptr; }
    WebView& web_view() override { return *m_web_view; }

    std::string title() const override;
    PhysicalSize inner_size() const override;
    PhysicalSize outer_size() const override;
    PhysicalPosition inner_position() const override;
    PhysicalPosition outer_position() const override;
    double scale_factor() const override;
    bool is_focused() const override;
    bool is_visible() const override;
    bool is_maximized() const override;
    bool is_minimized() const override;
    bool is_fullscreen() const override { return alive() && m_fullscreen; }
    bool is_decorated() const override;
    bool is_resizable() const override;
    bool is_maximizable() const override;
    bool is_minimizable() const override;
    bool is_closable() const override;
    bool is_enabled() const override;
    Theme theme() const override;

    void set_title(const std::string& title) override;
    void maximize() override;
    void unmaximize() override;
    void close() override;
    void destroy() override;

    void set_menu(std::shared_ptr<MenuNode> menu, MenuActivation on_activate) override;
    std::shared_ptr<MenuNode> menu() const override { return m_menu; }
    std::optional<std::string> popup_menu(std::shared_ptr<MenuNode> menu,
                                          std::optional<MenuPosition> at,
                                          MenuActivation on_activate) override;

    HWND handle() const { return m_window; }
    // The window's menus, once a menu was set or opened; null before.
    WindowMenus* menus() const { return m_menus.get(); }
    // The host window of the web view (null once it is gone).
    HWND web_view_host() const { return m_web_view ? m_web_view->host() : nullptr; }
    // Puts `web_view`, an engine made in web_view_host(), in place of the bare host.
    void attach_web_view(std::shared_ptr<HostedWebView> web_view);

private:
    Win32Window(std::string label, WindowHandlers handlers, std::optional<Theme> fixed_theme);

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void cover_client_area();
    void report_size();
    void report_position();
    void apply_theme_to_frame();
    WindowMenus& window_menus();

    std::string m_label;
    WindowHandlers m_handlers;
    HWND m_window = nullptr;
    std::shared_ptr<HostedWebView> m_web_view;
    std::optional<Theme> m_fixed_theme;
    Theme m_theme = Theme::Light;
    bool m_fullscreen = false;
    bool m_ready = false;  // created: from now on changes are reported
    std::optional<double> m_min_width, m_min_height, m_max_width, m_max_height;
    std::optional<PhysicalSize> m_reported_size;
    std::optional<PhysicalPosition> m_reported_position;
    std::optional<bool> m_reported_focus;
    HICON m_small_icon = nullptr;
    HICON m_large_icon = nullptr;
    HWND m_owner = nullptr;  // the hidden owner of a window that the taskbar skips
    std::shared_ptr<MenuNode> m_menu;
    std::unique_ptr<WindowMenus> m_menus;
};

// The monitors in the order the system enumerates them.
std::vector<Monitor> all_monitors();

// The system's app mode: dark when the user chose dark for apps.
Theme system_theme();

}  // namespace veltrum::platform::win32
