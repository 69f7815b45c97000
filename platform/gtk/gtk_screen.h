#pragma once

// Where windows, monitors and the pointer are on the screen, in physical pixels.
//
// On X11 the positions and sizes of windows and the pointer are read from the X server itself:
// GDK keeps them in its own units (physical pixels divided by the window scale, GDK_SCALE), which
// would lose the odd pixel. Monitors come from GDK, multiplied back by their scale.
//
// Wayland tells a client neither where its windows are on the screen nor where the pointer is
// outside them. There each window answers as if its frame (the title bar and the content, not
// the shadow that client-side decorations draw around it) stood at the screen's origin: its
// outer position is 0, 0, its inner position is where the client area starts inside the frame,
// and the pointer is where it was last seen over the window, in the same coordinates.

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "platform/platform.h"

namespace veltrum::platform::gtk {

struct ScreenArea {
    PhysicalPosition position;
    PhysicalSize size;
};

// The area of a top-level window's own window: its client area, without the frame.
std::optional<ScreenArea> client_area(GdkWindow* window);

// The area of the frame that the window manager put around the window, as the X server reports
// it: the window's ancestor just below the root window, with its border. The client area when
// the window has no frame (not reparented, or no window manager).
std::optional<ScreenArea> frame_area(GdkWindow* window);

// True when the display server tells where windows and the pointer are (X11).
bool has_global_positions(GdkDisplay* display);

// Without global positions: the frame the user sees of `window`, in physical pixels, at 0, 0
// (see above); and where `widget` inside it is, relative to the frame.
ScreenArea visible_frame(GtkWindow* window);
std::optional<ScreenArea> widget_in_frame(GtkWindow* window, GtkWidget* widget);

// The monitors in the order the system enumerates them.
std::vector<Monitor> screen_monitors(GdkDisplay* display);

// Where the pointer is; fails when the system cannot tell (for example, the pointer is on
// another X screen). Without global positions it is read relative to `window`'s frame.
CursorAnswer pointer_position(GdkDisplay* display, GtkWindow* window);

}  // namespace veltrum::platform::gtk
