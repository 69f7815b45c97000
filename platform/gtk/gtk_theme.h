#pragma once

#include <gtk/gtk.h>

#include "platform/window.h"

namespace veltrum::platform::gtk {

// The one rule for whether a window shows a light or a dark theme, used by the theme query and
// by the theme-changed event alike.
//
// A theme is dark when the background it paints behind the widget is dark: that covers a dark
// variant chosen by the dark preference, GTK_THEME=Name:dark, and dark themes whatever they are
// called ("Breeze-Dark", "HighContrastInverse"). Only when the style has no background colour
// does the name decide: the dark preference, or a theme name (setting or GTK_THEME) ending in
// "-dark" or ":dark", in any case.
Theme widget_theme(GtkWidget* widget);

// The name rule alone, for a theme name and the dark preference (exposed for tests).
bool theme_name_is_dark(const char* name);

}  // namespace veltrum::platform::gtk
