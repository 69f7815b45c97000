#include "platform/gtk/gtk_window_events.h"

namespace veltrum::platform::gtk {

Theme toolkit_theme() {
    gboolean dark = FALSE;
    gchar* theme_name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark,
                 "gtk-theme-name", &theme_name, nullptr);
    bool result = dark || (theme_name && g_str_has_suffix(theme_name, "-dark"));
    g_free(theme_name);
    return result ? Theme::Dark : Theme::Light;
}

WindowEventWatch::WindowEventWatch(GtkWindow* window, const WindowHandlers* handlers)
    : m_window(window), m_handlers(handlers), m_settings(gtk_settings_get_default()) {
    m_active = gtk_window_is_active(m_window);
    m_scale = scale();
    m_theme = toolkit_theme();
    g_signal_connect(m_window, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(m_window, "notify::is-active", G_CALLBACK(on_active), this);
    g_signal_connect(m_window, "notify::scale-factor", G_CALLBACK(on_scale), this);
    if (m_settings) {
        g_signal_connect(m_settings, "notify::gtk-theme-name", G_CALLBACK(on_theme), this);
        g_signal_connect(m_settings, "notify::gtk-application-prefer-dark-theme",
                         G_CALLBACK(on_theme), this);
    }
}

WindowEventWatch::~WindowEventWatch() {
    stop();
}

void WindowEventWatch::stop() {
    if (m_window) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        m_window = nullptr;
    }
    if (m_settings) {
        g_signal_handlers_disconnect_by_data(m_settings, this);
        m_settings = nullptr;
    }
}

int WindowEventWatch::scale() const {
    return m_window ? gtk_widget_get_scale_factor(GTK_WIDGET(m_window)) : 1;
}

gboolean WindowEventWatch::on_configure(GtkWidget* widget, GdkEventConfigure* event,
                                        gpointer data) {
    auto* self = static_cast<WindowEventWatch*>(data);
    int factor = self->scale();
    // The event carries the size of the window's own area, which is the client area: the
    // window manager draws the frame around it.
    PhysicalSize size{static_cast<uint32_t>(event->width * factor),
                      static_cast<uint32_t>(event->height * factor)};
    if (!self->m_size || self->m_size->width != size.width || self->m_size->height != size.height) {
        self->m_size = size;
        if (self->m_handlers->resized) {
            self->m_handlers->resized(size);
        }
    }
    // The frame's position is asked of the server: the event's own coordinates are relative to
    // the frame when the window manager reparented the window.
    if (GdkWindow* window = gtk_widget_get_window(widget)) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(window, &frame);
        PhysicalPosition position{frame.x * factor, frame.y * factor};
        if (!self->m_position || self->m_position->x != position.x ||
            self->m_position->y != position.y) {
            self->m_position = position;
            if (self->m_handlers->moved) {
                self->m_handlers->moved(position);
            }
        }
    }
    return FALSE;  // the toolkit goes on with its own handling
}

void WindowEventWatch::on_active(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WindowEventWatch*>(data);
    bool active = self->m_window && gtk_window_is_active(self->m_window);
    if (active == self->m_active) {
        return;
    }
    self->m_active = active;
    if (self->m_handlers->focus_changed) {
        self->m_handlers->focus_changed(active);
    }
}

void WindowEventWatch::on_scale(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WindowEventWatch*>(data);
    int factor = self->scale();
    if (factor == self->m_scale || !self->m_window) {
        return;
    }
    self->m_scale = factor;
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(self->m_window), &allocation);
    PhysicalSize size{static_cast<uint32_t>(allocation.width * factor),
                      static_cast<uint32_t>(allocation.height * factor)};
    if (self->m_handlers->scale_changed) {
        self->m_handlers->scale_changed(factor, size);
    }
}

void WindowEventWatch::on_theme(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WindowEventWatch*>(data);
    Theme theme = toolkit_theme();
    if (theme == self->m_theme) {
        return;
    }
    self->m_theme = theme;
    if (self->m_handlers->theme_changed) {
        self->m_handlers->theme_changed(theme);
    }
}

}  // namespace veltrum::platform::gtk
