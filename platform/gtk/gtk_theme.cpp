/*
 * Picks light or dark from the background colour the widget's style resolves, and falls back to
 * settings and names without a widget or that colour. In the fallback a non-empty GTK_THEME
 * decides alone, even against the dark preference. Nothing is cached, so a later call sees changed
 * settings.
 */
#include "platform/gtk/gtk_theme.h"

#include <cstdlib>
#include <cstring>

namespace veltrum::platform::gtk {

bool theme_name_is_dark(const char* name) {
    if (name == nullptr) {
        return false;
    }
    std::size_t length = std::strlen(name);
    constexpr std::size_t kSuffix = 5;  // "-dark" or ":dark"
    if (length < kSuffix) {
        return false;
    }
    const char* suffix = name + length - kSuffix;
    // For "Name:dark", nine bytes long, suffix starts at index 4, the colon; a bare "dark" is too
    // short to get here.
    return (suffix[0] == '-' || suffix[0] == ':') && g_ascii_strcasecmp(suffix + 1, "dark") == 0;
}

namespace {

bool settings_prefer_dark(GtkSettings* settings) {
    if (const char* forced = std::getenv("GTK_THEME"); forced && *forced) {
        return theme_name_is_dark(forced);
    }
    if (settings == nullptr) {
        return false;
    }
    gboolean dark = FALSE;
    gchar* name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &name,
                 nullptr);
    bool result = dark || theme_name_is_dark(name);
    // g_object_get handed over a newly allocated string, so it is freed once the name check has
    // read it.
    g_free(name);
    return result;
}

}  // namespace

Theme widget_theme(GtkWidget* widget) {
    GdkRGBA background{};
    if (widget && gtk_style_context_lookup_color(gtk_widget_get_style_context(widget),
                                                 "theme_bg_color", &background)) {
        // Relative luminance of the background (sRGB weights).
        double luminance =
            0.2126 * background.red + 0.7152 * background.green + 0.0722 * background.blue;
        return luminance < 0.5 ? Theme::Dark : Theme::Light;
    }
    // The default is null when there is no default screen; GTK_THEME can still decide then.
    GtkSettings* settings = widget ? gtk_widget_get_settings(widget) : gtk_settings_get_default();
    return settings_prefer_dark(settings) ? Theme::Dark : Theme::Light;
}

}  // namespace veltrum::platform::gtk
