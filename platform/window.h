#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/menu.h"
#include "platform/web_view.h"

namespace veltrum::platform {

// A monitor: its area in physical pixels of the virtual screen (the primary monitor's top-left
// corner is 0, 0) and its scale, the ratio of physical pixels to the page's CSS pixels at zoom 1.
struct Monitor {
    std::optional<std::string> name;  // the system's name for it, when it gives one
    PhysicalSize size;
    PhysicalPosition position;
    double scale_factor = 1.0;
};

// Where the mouse pointer is, in physical pixels of the virtual screen.
struct CursorPosition {
    double x = 0;
    double y = 0;
};

enum class Theme { Light, Dark };

// An RGBA image: 4 bytes a pixel (red, green, blue, alpha), rows from the top.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

struct WindowOptions {
    std::string label;
    std::string title;
    double width = 800;  // logical pixels of the client area
    double height = 600;
    std::optional<double> x, y;
    std::optional<double> min_width, min_height, max_width, max_height;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool visible = true;
    bool focus = true;
    bool fullscreen = false;
    bool maximized = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    std::optional<Theme> theme;  // nothing: follow the system
    std::optional<RgbaImage> icon;
    // The application's identifier. Desktops group the window with the launcher (desktop
    // entry) of the same name by it; empty leaves the toolkit's default.
    std::string app_id;
};

struct WindowHandlers {
    // The user asked to close the window. Answer true to let it close, false to keep it.
    std::function<bool()> close_requested;
    // The native window is gone. The Window object stays valid; its operations do nothing.
    std::function<void()> destroyed;

    // --- Window events --------------------------------------------------------------------
    // Reported on the main thread as they happen; each only when its value changed. Sizes and
    // positions are physical pixels (logical times the window's scale factor).

    // The size of the client area changed.
    std::function<void(PhysicalSize inner)> resized;
    // The window moved; the position of its outer frame.
    std::function<void(PhysicalPosition outer)> moved;
    // The window gained (true) or lost (false) the focus.
    std::function<void(bool focused)> focus_changed;
    // The scale factor changed (for example on another monitor), with the new client size.
    std::function<void(double scale_factor, PhysicalSize inner)> scale_changed;
    // The system's light or dark theme changed while the window was open.
    std::function<void(Theme theme)> theme_changed;
};

// A native top-level window holding one web view. Main thread only.
class Window {
public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;
    virtual bool alive() const = 0;
    virtual WebView& web_view() = 0;

    // Queries. Sizes and positions are physical pixels of the virtual screen; the outer
    // rectangle includes the frame and title bar that the window manager draws. For a
    // destroyed window they are zero or false.
    virtual std::string title() const = 0;
    virtual PhysicalSize inner_size() const = 0;
    virtual PhysicalSize outer_size() const = 0;
    virtual PhysicalPosition inner_position() const = 0;
    virtual PhysicalPosition outer_position() const = 0;
    virtual double scale_factor() const = 0;
    virtual bool is_focused() const = 0;
    virtual bool is_visible() const = 0;
    virtual bool is_maximized() const = 0;
    virtual bool is_minimized() const = 0;
    virtual bool is_fullscreen() const = 0;
    virtual bool is_decorated() const = 0;
    virtual bool is_resizable() const = 0;
    virtual bool is_maximizable() const = 0;
    virtual bool is_minimizable() const = 0;
    virtual bool is_closable() const = 0;
    virtual bool is_enabled() const = 0;
    // The theme the window shows, light or dark.
    virtual Theme theme() const = 0;

    // Changes.
    virtual void set_title(const std::string& title) = 0;

    // --- Maximise and restore -----------------------------------------------------------------
    // Requests to the window manager; the state queries follow once it has acted. Neither looks
    // at is_resizable(): the caller decides.
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;  // back to the normal size and position

    virtual void close() = 0;    // as if the user asked; close_requested may keep it open
    virtual void destroy() = 0;  // unconditionally

    // Menus. The window holds its menu bar's menu until it is replaced (null removes the bar);
    // the bar sits above the web view, which keeps the rest of the client area. A context menu
    // opens at `at`, or at the mouse cursor, only in answer to the user's input: popup_menu
    // answers the refusal ("menu error: ...") when the window is not active or has had no
    // recent press to answer, and nothing when the menu opened. Choices are reported to
    // `on_activate`, except those of predefined items that the backend carries out itself.
    virtual void set_menu(std::shared_ptr<MenuNode> menu, MenuActivation on_activate) = 0;
    virtual std::shared_ptr<MenuNode> menu() const = 0;
    virtual std::optional<std::string> popup_menu(std::shared_ptr<MenuNode> menu,
                                                  std::optional<MenuPosition> at,
                                                  MenuActivation on_activate) = 0;
};

struct CreatedWindow {
    std::shared_ptr<Window> window;
    std::string error;  // set when window is null
};

// --- What every backend makes of the options ------------------------------------------------

// Why `title` cannot be a window's title, or nothing. A NUL would cut it where the system reads
// it, and the system's text is Unicode: such a title makes no window and leaves a window's
// title as it was.
std::optional<std::string> window_title_error(std::string_view title);

// Sizes and positions are kept well inside what the systems' coordinates carry (32-bit, and
// 16-bit in places of the window managers and X11), so that a huge configured value cannot
// overflow: a side is 0 to kLargestWindowSide pixels (negative and not-a-number give 0), a
// coordinate within ±kLargestWindowCoordinate. Both round to the nearest pixel.
constexpr int kLargestWindowSide = 32767;
constexpr int kLargestWindowCoordinate = 32767;
int window_side(double pixels);
int window_coordinate(double pixels);

}  // namespace veltrum::platform
