#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "platform/gtk/gtk_menu.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/gtk/gtk_window_events.h"
#include "platform/window.h"

namespace veltrum::platform::gtk {

class GtkNativeWindow final : public Window {
public:
    GtkNativeWindow(const WindowOptions& options, std::shared_ptr<GtkWebView> web_view,
                    WindowHandlers handlers);
    ~GtkNativeWindow() override;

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
    bool is_fullscreen() const override;
    bool is_decorated() const override;
    bool is_resizable() const override;
    bool is_maximizable() const override { return m_maximizable; }
    bool is_minimizable() const override { return m_minimizable; }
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

private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    GdkWindowState state() const;
    GdkWindow* gdk_window() const;  // null until realised and after destruction
    bool global_positions() const;
    int menu_bar_height() const;

    std::string m_label;
    GtkWindow* m_window = nullptr;  // owned by GTK; cleared on "destroy"
    std::shared_ptr<GtkWebView> m_web_view;
    WindowHandlers m_handlers;
    bool m_maximizable = true;
    bool m_minimizable = true;
    std::optional<Theme> m_theme;  // the theme the window was made with; none: the system's
    // The window's content: the menu bar (shown while the window has a menu) above the client
    // area, a box that holds the web view.
    GtkWidget* m_box = nullptr;
    GtkWidget* m_menu_bar = nullptr;
    GtkWidget* m_client = nullptr;
    GtkAccelGroup* m_accel_group = nullptr;  // one reference held
    std::shared_ptr<MenuNode> m_menu;
    std::unique_ptr<MenuShellView> m_menu_view;
    std::unique_ptr<MenuTrigger> m_menu_trigger;  // what context menus answer

    // --- Window events: reports size, position, focus, scale and theme changes through
    // m_handlers until the window is destroyed.
    std::unique_ptr<WindowEventWatch> m_events;
};

}  // namespace veltrum::platform::gtk
