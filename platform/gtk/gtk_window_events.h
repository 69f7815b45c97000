#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "platform/window.h"

namespace veltrum::platform::gtk {

// Watches a toplevel window for the changes that WindowHandlers report (size, position, focus,
// scale, the toolkit's theme) and calls the handlers when a value actually changed. Owned by
// the window; stop() (or the destructor) disconnects everything, including the watch on the
// toolkit's settings, which outlive the window.
class WindowEventWatch {
public:
    // `handlers` must outlive the watch.
    WindowEventWatch(GtkWindow* window, const WindowHandlers* handlers);
    ~WindowEventWatch();

    WindowEventWatch(const WindowEventWatch&) = delete;
    WindowEventWatch& operator=(const WindowEventWatch&) = delete;

    void stop();

private:
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static void on_active(GObject*, GParamSpec*, gpointer self);
    static void on_scale(GObject*, GParamSpec*, gpointer self);
    static void on_theme(GObject*, GParamSpec*, gpointer self);

    int scale() const;

    GtkWindow* m_window;
    const WindowHandlers* m_handlers;
    GtkSettings* m_settings;
    std::optional<PhysicalSize> m_size;
    std::optional<PhysicalPosition> m_position;
    bool m_active = false;
    int m_scale = 1;
    Theme m_theme = Theme::Light;
};

// The toolkit's current theme: dark when the settings prefer a dark theme or the theme's name
// ends in "-dark".
Theme toolkit_theme();

}  // namespace veltrum::platform::gtk
