#include "platform/gtk/gtk_screen.h"

#include <gdk/gdkx.h>

#include <cmath>

namespace veltrum::platform::gtk {
namespace {

constexpr const char* kNoCursor = "failed to get cursor position";

uint32_t length(int value) {
    return value > 0 ? static_cast<uint32_t>(value) : 0;
}

ScreenArea scaled(const GdkRectangle& area, int scale) {
    return {{area.x * scale, area.y * scale},
            {length(area.width * scale), length(area.height * scale)}};
}

// X requests about a window that may vanish between two of them: errors are trapped instead of
// reaching GDK's handler, and the whole sequence counts as failed.
class ErrorTrap {
public:
    explicit ErrorTrap(GdkDisplay* display) : m_display(display) {
        gdk_x11_display_error_trap_push(m_display);
    }
    ~ErrorTrap() {
        if (!m_popped) {
            gdk_x11_display_error_trap_pop_ignored(m_display);
        }
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // True when no request since the push failed.
    bool clean() {
        m_popped = true;
        return gdk_x11_display_error_trap_pop(m_display) == 0;
    }

private:
    GdkDisplay* m_display;
    bool m_popped = false;
};

// An X window's rectangle in root coordinates: its inside, and with `WithBorder::Yes` the border
// that the X server draws around it.
enum class WithBorder { No, Yes };

std::optional<ScreenArea> x11_area(Display* display, ::Window window, WithBorder with_border) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return std::nullopt;
    }
    int x = 0;
    int y = 0;
    ::Window child = 0;
    if (XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child) == 0) {
        return std::nullopt;
    }
    int border = with_border == WithBorder::Yes ? attributes.border_width : 0;
    return ScreenArea{
        {x - border, y - border},
        {length(attributes.width + 2 * border), length(attributes.height + 2 * border)}};
}

// The window's ancestor whose parent is the root window: the window manager's frame, or the
// window itself when it was not reparented.
std::optional<::Window> x11_top_ancestor(Display* display, ::Window window) {
    ::Window current = window;
    // Window managers nest a frame or two; the bound only guards against a broken tree.
    for (int depth = 0; depth < 32; ++depth) {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, current, &root, &parent, &children, &count) == 0) {
            return std::nullopt;
        }
        if (children) {
            XFree(children);
        }
        if (parent == root || parent == 0) {
            return current;
        }
        current = parent;
    }
    return current;
}

Monitor describe_monitor(GdkMonitor* monitor) {
    Monitor record;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    int scale = gdk_monitor_get_scale_factor(monitor);
    if (const char* model = gdk_monitor_get_model(monitor)) {
        record.name = model;
    }
    ScreenArea physical = scaled(area, scale);
    record.position = physical.position;
    record.size = physical.size;
    record.scale_factor = scale;
    return record;
}

// The part of a top-level window that the user sees as the window: every visible child that
// the window allocates (its content and, with client-side decorations, the title bar), in the
// window's logical coordinates. Popovers are the window's children too but no part of it.
GdkRectangle frame_rectangle(GtkWindow* window) {
    struct Union {
        GdkRectangle area{};
        bool any = false;
    } parts;
    gtk_container_forall(
        GTK_CONTAINER(window),
        [](GtkWidget* child, gpointer data) {
            if (!gtk_widget_get_visible(child) || GTK_IS_POPOVER(child)) {
                return;
            }
            auto* found = static_cast<Union*>(data);
            GdkRectangle area;
            gtk_widget_get_allocation(child, &area);
            if (found->any) {
                gdk_rectangle_union(&found->area, &area, &found->area);
            } else {
                found->area = area;
                found->any = true;
            }
        },
        &parts);
    if (!parts.any) {
        gtk_widget_get_allocation(GTK_WIDGET(window), &parts.area);
        parts.area.x = 0;
        parts.area.y = 0;
    }
    return parts.area;
}

}  // namespace

bool has_global_positions(GdkDisplay* display) {
    return display != nullptr && GDK_IS_X11_DISPLAY(display);
}

ScreenArea visible_frame(GtkWindow* window) {
    GdkRectangle frame = frame_rectangle(window);
    frame.x = 0;
    frame.y = 0;
    return scaled(frame, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
}

std::optional<ScreenArea> widget_in_frame(GtkWindow* window, GtkWidget* widget) {
    GdkRectangle frame = frame_rectangle(window);
    int x = 0;
    int y = 0;
    if (!gtk_widget_translate_coordinates(widget, GTK_WIDGET(window), 0, 0, &x, &y)) {
        return std::nullopt;
    }
    GdkRectangle area{x - frame.x, y - frame.y, gtk_widget_get_allocated_width(widget),
                      gtk_widget_get_allocated_height(widget)};
    return scaled(area, gtk_widget_get_scale_factor(widget));
}

std::optional<ScreenArea> client_area(GdkWindow* window) {
    if (window == nullptr) {
        return std::nullopt;
    }
    GdkDisplay* display = gdk_window_get_display(window);
    if (GDK_IS_X11_DISPLAY(display)) {
        ErrorTrap trap(display);
        auto area = x11_area(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window), WithBorder::No);
        return trap.clean() ? area : std::nullopt;
    }
    int scale = gdk_window_get_scale_factor(window);
    GdkRectangle area{};
    gdk_window_get_origin(window, &area.x, &area.y);
    area.width = gdk_window_get_width(window);
    area.height = gdk_window_get_height(window);
    return scaled(area, scale);
}

std::optional<ScreenArea> frame_area(GdkWindow* window) {
    if (window == nullptr) {
        return std::nullopt;
    }
    GdkDisplay* display = gdk_window_get_display(window);
    if (GDK_IS_X11_DISPLAY(display)) {
        Display* x_display = GDK_DISPLAY_XDISPLAY(display);
        ErrorTrap trap(display);
        auto frame = x11_top_ancestor(x_display, GDK_WINDOW_XID(window));
        auto area = frame ? x11_area(x_display, *frame, WithBorder::Yes) : std::nullopt;
        return trap.clean() ? area : std::nullopt;
    }
    GdkRectangle area{};
    gdk_window_get_frame_extents(window, &area);
    return scaled(area, gdk_window_get_scale_factor(window));
}

std::vector<Monitor> screen_monitors(GdkDisplay* display) {
    std::vector<Monitor> list;
    for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i) {
        list.push_back(describe_monitor(gdk_display_get_monitor(display, i)));
    }
    return list;
}

CursorAnswer pointer_position(GdkDisplay* display, GtkWindow* window) {
    if (display == nullptr) {
        return {std::nullopt, kNoCursor};
    }
    if (GDK_IS_X11_DISPLAY(display)) {
        Display* x_display = GDK_DISPLAY_XDISPLAY(display);
        ::Window root = gdk_x11_window_get_xid(gdk_get_default_root_window());
        ::Window root_seen = 0;
        ::Window child = 0;
        int x = 0;
        int y = 0;
        int window_x = 0;
        int window_y = 0;
        unsigned int mask = 0;
        // False when the pointer is on another screen of the display.
        if (XQueryPointer(x_display, root, &root_seen, &child, &x, &y, &window_x, &window_y,
                          &mask) == 0) {
            return {std::nullopt, kNoCursor};
        }
        return {CursorPosition{static_cast<double>(x), static_cast<double>(y)}, {}};
    }
    GdkWindow* surface = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (surface == nullptr || pointer == nullptr) {
        return {std::nullopt, kNoCursor};
    }
    // The last position the pointer had over the window, relative to the window's surface,
    // which holds the decoration's shadow too.
    double x = 0;
    double y = 0;
    gdk_window_get_device_position_double(surface, pointer, &x, &y, nullptr);
    GdkRectangle frame = frame_rectangle(window);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    return {CursorPosition{(x - frame.x) * scale, (y - frame.y) * scale}, {}};
}

}  // namespace veltrum::platform::gtk
