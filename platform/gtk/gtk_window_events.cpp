#include "platform/gtk/gtk_window_events.h"

#include "platform/gtk/gtk_screen.h"

namespace veltrum::platform::gtk {

WindowEventWatch::WindowEventWatch(GtkWindow* window, GtkWidget* client,
                                   const WindowHandlers* handlers, std::function<Theme()> theme,
                                   std::function<PhysicalSize()> size)
    : m_window(window),
      m_client(client),
      m_handlers(handlers),
      m_theme_of(std::move(theme)),
      m_size_of(std::move(size)),
      m_settings(gtk_widget_get_settings(GTK_WIDGET(window))) {
    m_active = gtk_window_is_active(m_window);
    m_scale = scale();
    m_theme = m_theme_of();
    g_signal_connect(m_window, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(m_window, "notify::is-active", G_CALLBACK(on_active), this);
    g_signal_connect(m_window, "notify::scale-factor", G_CALLBACK(on_scale), this);
    // The window's style is computed anew after a theme change, so its colours are current here;
    // the settings' own notifications may come before the new theme is loaded.
    g_signal_connect(m_window, "style-updated", G_CALLBACK(on_style_updated), this);
    g_signal_connect(m_client, "size-allocate", G_CALLBACK(on_client_allocate), this);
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
        g_signal_handlers_disconnect_by_data(m_client, this);
        m_window = nullptr;
        m_client = nullptr;
    }
    if (m_settings) {
        g_signal_handlers_disconnect_by_data(m_settings, this);
        m_settings = nullptr;
    }
}

int WindowEventWatch::scale() const {
    return m_window ? gtk_widget_get_scale_factor(GTK_WIDGET(m_window)) : 1;
}

PhysicalSize WindowEventWatch::client_size() const {
    return m_size_of();
}

void WindowEventWatch::report_size(PhysicalSize size) {
    if (m_size && m_size->width == size.width && m_size->height == size.height) {
        return;
    }
    m_size = size;
    if (m_handlers->resized) {
        m_handlers->resized(size);
    }
}

void WindowEventWatch::on_client_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
    auto* self = static_cast<WindowEventWatch*>(data);
    if (self->m_window && gtk_widget_get_mapped(GTK_WIDGET(self->m_window))) {
        self->report_size(self->client_size());
    }
}

gboolean WindowEventWatch::on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    auto* self = static_cast<WindowEventWatch*>(data);
    // A change of scale changes the window's physical size while the client area keeps its
    // logical allocation, so no new allocation follows; a plain resize is reported once the
    // client area has its new allocation.
    self->report_size(self->client_size());
    // The frame's position is asked of the server: the event's own coordinates are relative to
    // the frame when the window manager reparented the window.
    if (GdkWindow* window = gtk_widget_get_window(widget)) {
        int factor = self->scale();
        GdkRectangle frame{};
        // Without global positions the window answers as if it stood at the origin.
        if (has_global_positions(gdk_window_get_display(window))) {
            gdk_window_get_frame_extents(window, &frame);
        }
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
    // The client area keeps its logical size, so its physical size changes with the scale.
    PhysicalSize size = self->client_size();
    if (self->m_handlers->scale_changed) {
        self->m_handlers->scale_changed(factor, size);
    }
}

void WindowEventWatch::check_theme() {
    if (!m_window) {
        return;
    }
    Theme theme = m_theme_of();
    if (theme == m_theme) {
        return;
    }
    m_theme = theme;
    if (m_handlers->theme_changed) {
        m_handlers->theme_changed(theme);
    }
}

void WindowEventWatch::on_style_updated(GtkWidget*, gpointer data) {
    static_cast<WindowEventWatch*>(data)->check_theme();
}

void WindowEventWatch::on_theme(GObject*, GParamSpec*, gpointer data) {
    static_cast<WindowEventWatch*>(data)->check_theme();
}

}  // namespace veltrum::platform::gtk
