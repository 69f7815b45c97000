#pragma once

// Keystrokes that the program presses on one of its own widgets, as the keyboard would: the
// editing items of a menu (Copy, Cut, Paste, Select All) press Ctrl and their letter on the
// focused widget, so a page that handles the keys itself sees them.

#include <gtk/gtk.h>

namespace veltrum::platform::gtk {

// Delivers Ctrl down, `keyval` down, `keyval` up, Ctrl up to `widget` (nothing when it is null
// or not realized). The events carry the key codes of the current keyboard layout and are
// marked as sent (send_event), so nothing takes them for the user's own input; they go to the
// widget alone, not through the window's accelerators.
void send_control_keystroke(GtkWidget* widget, guint keyval);

}  // namespace veltrum::platform::gtk
