#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "platform/window.h"

namespace veltrum::platform::gtk {

// Watches a toplevel window for the changes that WindowHandlers report (size, position, focus,
// scale, the theme it shows) and calls the handlers when a value actually changed. Owned by
// the window; stop() (or the destructor) disconnects everything, including the watch on the
// toolkit's settings, which outlive the window.
//
// The size reported is that of `client`, the widget that makes the window's client area (the
// area under the menu bar), as `size` answers it, which is what the window's inner size query
// answers too: a menu bar shown or hidden changes it without any change of the toplevel's
// size. The position is the frame's. `theme` answers the theme the window shows; it is asked
// again whenever the window's style or the toolkit's theme settings change.
class WindowEventWatch {
public:
    // `handlers` must outlive the watch.
    WindowEventWatch(GtkWindow* window, GtkWidget* client, const WindowHandlers* handlers,
                     std::function<Theme()> theme, std::function<PhysicalSize()> size);
    ~WindowEventWatch();

    WindowEventWatch(const WindowEventWatch&) = delete;
    WindowEventWatch& operator=(const WindowEventWatch&) = delete;

    void stop();

private:
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static void on_client_allocate(GtkWidget*, GdkRectangle*, gpointer self);
    static void on_style_updated(GtkWidget*, gpointer self);
    static void on_active(GObject*, GParamSpec*, gpointer self);
    static void on_scale(GObject*, GParamSpec*, gpointer self);
    static void on_theme(GObject*, GParamSpec*, gpointer self);

    int scale() const;
    PhysicalSize client_size() const;
    void report_size(PhysicalSize size);
    void check_theme();

    GtkWindow* m_window;
    GtkWidget* m_client;
    const WindowHandlers* m_handlers;
    std::function<Theme()> m_theme_of;
    std::function<PhysicalSize()> m_size_of;
    GtkSettings* m_settings;
    std::optional<PhysicalSize> m_size;
    std::optional<PhysicalPosition> m_position;
    bool m_active = false;
    int m_scale = 1;
    Theme m_theme = Theme::Light;
};

}  // namespace veltrum::platform::gtk
