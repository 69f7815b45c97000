#pragma once

// Where windows, monitors and the pointer are on the screen, in physical pixels.
//
// On X11 the positions and sizes of windows and the pointer are read from the X server itself:
// GDK keeps them in its own units (physical pixels divided by the window scale, GDK_SCALE), which
// would lose the odd pixel. Monitors come from GDK, multiplied back by their scale. Other GDK
// backends answer from GDK alone.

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

// The monitors in the order the system enumerates them.
std::vector<Monitor> screen_monitors(GdkDisplay* display);

// Where the pointer is; fails when the system cannot tell (for example, the pointer is on
// another X screen).
CursorAnswer pointer_position(GdkDisplay* display);

}  // namespace veltrum::platform::gtk
