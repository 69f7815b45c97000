/*
 * Builds a GTK toplevel window around a web view, then answers queries and carries out commands on
 * the live widget. The constructor applies the options, stacks the menu bar above the client box,
 * connects the signals and shows the window last. m_window doubles as the alive flag: on_destroy
 * clears it, and from then on the methods that need the widget return a fallback or leave it
 * alone. Geometry queries have two sources, the display server's coordinates or places within the
 * frame, and global_positions() picks between them.
 */
#include "platform/gtk/gtk_window.h"

#include "platform/gtk/gtk_screen.h"
#include "platform/gtk/gtk_theme.h"
#include "platform/thread_check.h"

#include <cmath>
#include <cstring>

namespace veltrum::platform::gtk {
namespace {

// Returns nullptr unless both sides are nonzero and the buffer holds exactly four bytes per pixel,
// so a 2 by 3 image must bring 24 bytes. GDK would otherwise read past the end of a short buffer.
GdkPixbuf* pixbuf_from(const RgbaImage& image) {
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != std::size_t{image.width} * image.height * 4) {
        return nullptr;
    }
    // The pixbuf does not copy the bytes it is given, and the image may go before the pixbuf does.
    // It gets a copy of its own, which the callback frees together with the pixbuf.
    auto* copy = static_cast<guchar*>(g_memdup2(image.pixels.data(), image.pixels.size()));
    return gdk_pixbuf_new_from_data(
        copy, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4),
        [](guchar* pixels, gpointer) { g_free(pixels); }, nullptr);
}

}  // namespace

// Signal handlers receive `this`, and the event watch keeps the address of m_handlers, so the
// object must stay at one address while they are connected.
GtkNativeWindow::GtkNativeWindow(const WindowOptions& options, std::shared_ptr<GtkWebView> web_view,
                                 WindowHandlers handlers)
    : m_label(options.label),
      m_window(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      m_web_view(std::move(web_view)),
      m_handlers(std::move(handlers)),
      m_maximizable(options.maximizable),
      m_minimizable(options.minimizable),
      m_theme(options.theme) {
    gtk_window_set_title(m_window, options.title.c_str());
    // GTK takes logical pixels; the limits hold for the physical ones.
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(m_window));
    // Scales a logical side up, lets window_side bound it in physical pixels and scales it back:
    // at scale 2, a side of 400 is checked as 800.
    auto logical = [scale](double side) { return window_side(side * scale) / scale; };
    gtk_window_set_default_size(m_window, logical(options.width), logical(options.height));
    gtk_window_set_resizable(m_window, options.resizable);
    gtk_window_set_decorated(m_window, options.decorations);
    gtk_window_set_deletable(m_window, options.closable);
    gtk_window_set_keep_above(m_window, options.always_on_top);
    gtk_window_set_keep_below(m_window, options.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(m_window, options.skip_taskbar);
    gtk_window_set_accept_focus(m_window, TRUE);
    gtk_window_set_focus_on_map(m_window, options.focus);
    if (options.min_width || options.min_height || options.max_width || options.max_height) {
        GdkGeometry geometry{};
        int hints = 0;
        // One flag covers both minimum sides, so a side that was not given still needs a value and
        // gets 0 put through the same conversion. The maximum works alike, with kLargestWindowSide
        // for the side not given.
        if (options.min_width || options.min_height) {
            geometry.min_width = logical(options.min_width.value_or(0));
            geometry.min_height = logical(options.min_height.value_or(0));
            hints |= GDK_HINT_MIN_SIZE;
        }
        if (options.max_width || options.max_height) {
            geometry.max_width = logical(options.max_width.value_or(kLargestWindowSide));
            geometry.max_height = logical(options.max_height.value_or(kLargestWindowSide));
            hints |= GDK_HINT_MAX_SIZE;
        }
        gtk_window_set_geometry_hints(m_window, nullptr, &geometry,
                                      static_cast<GdkWindowHints>(hints));
    }
    // Centring wins over a given position, and a position counts only when both coordinates are
    // there: x alone leaves the placement to the window manager.
    if (options.center) {
        gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);
    } else if (options.x && options.y) {
        gtk_window_move(m_window, window_coordinate(*options.x), window_coordinate(*options.y));
    }
    if (options.icon) {
        // An icon whose size and pixel data disagree is skipped and the window is still made.
        if (GdkPixbuf* icon = pixbuf_from(*options.icon)) {
            gtk_window_set_icon(m_window, icon);
            // The window holds its own reference by now, so the one from pixbuf_from is given
            // back.
            g_object_unref(icon);
        }
    }
    if (options.theme) {
        m_web_view->set_dark(*options.theme == Theme::Dark);
    }

    // The menu bar sits outside the client area, which is the web view's box below it: sizes
    // and positions of the client area never count the bar.
    m_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    m_menu_bar = menu_bar_new();
    m_client = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(m_box), m_menu_bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(m_box), m_client, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(m_client), m_web_view->widget(), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(m_window), m_box);
    // Keeps gtk_widget_show_all below from revealing the empty bar. Only set_menu shows it, once
    // there is a menu.
    gtk_widget_set_no_show_all(m_menu_bar, TRUE);
    m_accel_group = gtk_accel_group_new();
    gtk_window_add_accel_group(m_window, m_accel_group);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
    m_menu_trigger = std::make_unique<MenuTrigger>(m_window, m_web_view->widget());

    // The window is not on screen yet, so GTK remembers these two requests and applies them when
    // it is shown.
    if (options.maximized) {
        gtk_window_maximize(m_window);
    }
    if (options.fullscreen) {
        gtk_window_fullscreen(m_window);
    }
    // --- Window events: watched from before the window is shown, so that its first size and
    // position are reported too.
    m_events = std::make_unique<WindowEventWatch>(
        m_window, m_client, &m_handlers, [this] { return theme(); },
        [this] { return inner_size(); });

    if (options.visible) {
        gtk_widget_show_all(GTK_WIDGET(m_window));
        if (options.focus) {
            gtk_window_present(m_window);
            gtk_widget_grab_focus(m_web_view->widget());
        }
    }
}

// Works whether or not the window was destroyed before. The handlers tied to `this` are
// disconnected ahead of gtk_widget_destroy, so on_destroy does not run from here and
// m_handlers.destroyed is not called. The trigger and the event watch are stopped separately,
// because disconnecting by `this` does not reach handlers connected with other data.
GtkNativeWindow::~GtkNativeWindow() {
    m_menu_view.reset();
    m_menu_trigger->stop();
    m_events->stop();
    if (m_window) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(GTK_WIDGET(m_window));
    }
    g_object_unref(m_accel_group);
}

// Asks close_requested whether the window may close; with no such handler it may. FALSE lets GTK
// go on to destroy the window, which leads to on_destroy.
gboolean GtkNativeWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    bool allow = !self->m_handlers.close_requested || self->m_handlers.close_requested();
    return allow ? FALSE : TRUE;  // TRUE keeps the window
}

// Runs before GTK takes the child widgets apart, so the menu view can still let go of the bar.
// m_window is cleared before the web view and the destroyed handler are called, so code they run
// already finds the window not alive.
void GtkNativeWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    self->m_menu_view.reset();
    self->m_menu_trigger->stop();
    self->m_events->stop();
    self->m_window = nullptr;
    self->m_web_view->destroy_view();
    if (self->m_handlers.destroyed) {
        self->m_handlers.destroyed();
    }
}

// Before the window is realised there is no GdkWindow, and the empty state returned then makes
// is_minimized and is_fullscreen answer false.
GdkWindowState GtkNativeWindow::state() const {
    GdkWindow* window = m_window ? gtk_widget_get_window(GTK_WIDGET(m_window)) : nullptr;
    return window ? gdk_window_get_state(window) : static_cast<GdkWindowState>(0);
}

std::string GtkNativeWindow::title() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    const char* title = m_window ? gtk_window_get_title(m_window) : nullptr;
    return title ? title : "";
}

double GtkNativeWindow::scale_factor() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    return m_window ? gtk_widget_get_scale_factor(GTK_WIDGET(m_window)) : 1.0;
}

// --- Geometry: physical pixels as the X server reports them, or relative to the frame where
// the display server tells no positions (gtk_screen.h) -----------------------------------------

GdkWindow* GtkNativeWindow::gdk_window() const {
    return m_window ? gtk_widget_get_window(GTK_WIDGET(m_window)) : nullptr;
}

// The bar's height in physical pixels while it is shown, else 0. A bar shown a moment ago has
// no allocation yet; it will get the height it asks for.
int GtkNativeWindow::menu_bar_height() const {
    if (!m_window || !gtk_widget_get_visible(m_menu_bar)) {
        return 0;
    }
    int height = gtk_widget_get_allocated_height(m_menu_bar);
    if (!gtk_widget_get_mapped(m_menu_bar)) {
        // Takes the natural height; the minimum is not asked for.
        gtk_widget_get_preferred_height(m_menu_bar, nullptr, &height);
    }
    // GTK measures in logical pixels: a bar 24 high at scale 2 gives 48.
    return height * gtk_widget_get_scale_factor(m_menu_bar);
}

// Also false for a window not yet realised, so the geometry queries send such a window down the
// frame-relative path. They test m_window first, which leaves a destroyed window to the other path
// with a null GdkWindow.
bool GtkNativeWindow::global_positions() const {
    GdkWindow* window = gdk_window();
    return window && has_global_positions(gdk_window_get_display(window));
}

PhysicalSize GtkNativeWindow::inner_size() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_window && !global_positions()) {
        auto area = widget_in_frame(m_window, m_client);
        return area ? area->size : PhysicalSize{};
    }
    auto area = client_area(gdk_window());
    if (!area) {
        return {};
    }
    auto bar = static_cast<uint32_t>(menu_bar_height());
    // The server's area includes the menu bar: 600 high with a bar of 48 leaves 552. The sides are
    // unsigned, so a bar taller than the area must give 0 instead of wrapping round.
    return {area->size.width, area->size.height > bar ? area->size.height - bar : 0};
}

PhysicalSize GtkNativeWindow::outer_size() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_window && !global_positions()) {
        return visible_frame(m_window).size;
    }
    auto area = frame_area(gdk_window());
    return area ? area->size : PhysicalSize{};
}

PhysicalPosition GtkNativeWindow::inner_position() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_window && !global_positions()) {
        auto area = widget_in_frame(m_window, m_client);
        return area ? area->position : PhysicalPosition{};
    }
    auto area = client_area(gdk_window());
    if (!area) {
        return {};
    }
    // The client area starts below the bar: with the area at y 100 and a bar of 48, it starts at
    // 148.
    return {area->position.x, area->position.y + menu_bar_height()};
}

PhysicalPosition GtkNativeWindow::outer_position() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_window && !global_positions()) {
        // The origin stands in for an unknown position, matching what the event watch reports as
        // moved in that case.
        return {};
    }
    auto area = frame_area(gdk_window());
    return area ? area->position : PhysicalPosition{};
}

bool GtkNativeWindow::is_focused() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    return m_window && gtk_window_is_active(m_window);
}
bool GtkNativeWindow::is_visible() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    return m_window && gtk_widget_get_visible(GTK_WIDGET(m_window));
}
bool GtkNativeWindow::is_maximized() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    return m_window && gtk_window_is_maximized(m_window);
}
bool GtkNativeWindow::is_minimized() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    return state() & GDK_WINDOW_STATE_ICONIFIED;
}
bool GtkNativeWindow::is_fullscreen() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    return state() & GDK_WINDOW_STATE_FULLSCREEN;
}
bool GtkNativeWindow::is_decorated() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    return m_window && gtk_window_get_decorated(m_window);
}
bool GtkNativeWindow::is_resizable() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    return m_window && gtk_window_get_resizable(m_window);
}
bool GtkNativeWindow::is_closable() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    return m_window && gtk_window_get_deletable(m_window);
}
bool GtkNativeWindow::is_enabled() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    return m_window && gtk_widget_get_sensitive(GTK_WIDGET(m_window));
}
// A window made with a theme keeps it; any other shows the system's, by the one rule of
// gtk_theme.h that the theme-changed event uses too.
Theme GtkNativeWindow::theme() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_theme) {
        return *m_theme;
    }
    return widget_theme(m_window ? GTK_WIDGET(m_window) : nullptr);
}

void GtkNativeWindow::set_title(const std::string& title) {
    VELTRUM_ASSERT_MAIN_THREAD();
    // A title that window_title_error objects to is dropped silently and the old one stays.
    if (m_window && !window_title_error(title)) {
        gtk_window_set_title(m_window, title.c_str());
    }
}

void GtkNativeWindow::maximize() {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_window) {
        // This is a request to the window manager, so is_maximized may change only later.
        gtk_window_maximize(m_window);
    }
}

void GtkNativeWindow::unmaximize() {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_window) {
        gtk_window_unmaximize(m_window);
    }
}

// Takes the same way as the user's close button, through on_delete, so close_requested can refuse
// it.
void GtkNativeWindow::close() {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_window) {
        gtk_window_close(m_window);
    }
}

// Skips on_delete, so nothing can refuse. on_destroy runs inside the gtk_widget_destroy call, and
// m_window is null when it returns.
void GtkNativeWindow::destroy() {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_window) {
        gtk_widget_destroy(GTK_WIDGET(m_window));
    }
}

void GtkNativeWindow::set_menu(std::shared_ptr<MenuNode> menu, MenuActivation on_activate) {
    VELTRUM_ASSERT_MAIN_THREAD();
    // The old view goes before the new one is built, since both fill the same menu bar. The menu
    // is stored even after the window is gone, so menu() still returns it.
    m_menu_view.reset();
    m_menu = std::move(menu);
    if (!m_window) {
        return;
    }
    if (!m_menu) {
        gtk_widget_hide(m_menu_bar);
        return;
    }
    // The bar takes its height from the web view: the window keeps its outer size.
    auto context = std::make_shared<MenuContext>(
        MenuContext{m_window, m_accel_group, m_label, std::move(on_activate)});
    m_menu_view = std::make_unique<MenuShellView>(m_menu, GTK_MENU_SHELL(m_menu_bar), context);
    gtk_widget_show(m_menu_bar);
}

std::optional<std::string> GtkNativeWindow::popup_menu(std::shared_ptr<MenuNode> menu,
                                                       std::optional<MenuPosition> at,
                                                       MenuActivation on_activate) {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (!m_window || !menu) {
        return std::nullopt;
    }
    // The accelerator group is null here, whereas the menu bar's context carries the window's own.
    auto context = std::make_shared<MenuContext>(
        MenuContext{m_window, nullptr, m_label, std::move(on_activate)});
    return popup_context_menu(std::move(menu), m_window, m_web_view->widget(), at, scale_factor(),
                              m_menu_trigger.get(), std::move(context));
}

}  // namespace veltrum::platform::gtk
