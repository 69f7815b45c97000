#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json_fwd.h"

namespace veltrum::app {

// Where a window's web view points: a path of the application, resolved against the frontend
// address, or an absolute URL used as it is.
struct AppPath {
    std::string path;
    friend bool operator==(const AppPath&, const AppPath&) = default;
};
struct AbsoluteUrl {
    std::string href;
    friend bool operator==(const AbsoluteUrl&, const AbsoluteUrl&) = default;
};
using WindowUrl = std::variant<AppPath, AbsoluteUrl>;

enum class ThemeChoice { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };

struct Color {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    friend bool operator==(const Color&, const Color&) = default;
};

struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<std::string> state;
    std::optional<double> radius;
    std::optional<Color> color;
    friend bool operator==(const WindowEffects&, const WindowEffects&) = default;
};

// One window of the configuration. The member names follow the keys of the record's JSON form.
struct WindowConfig {
    std::string label = "main";
    bool create = true;
    WindowUrl url = AppPath{"index.html"};
    std::optional<std::string> user_agent;
    bool drag_drop_enabled = true;
    bool center = false;
    std::optional<double> x, y;
    double width = 800;
    double height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title = "ZVK Veltrum";
    bool fullscreen = false;
    bool focus = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    std::optional<std::string> window_classname;
    std::optional<ThemeChoice> theme;
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> additional_browser_args;
    bool shadow = true;
    std::optional<WindowEffects> window_effects;
    bool incognito = false;
    std::optional<std::string> parent;
    std::optional<std::string> proxy_url;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = true;
    std::optional<bool> devtools;
    std::optional<Color> background_color;

    friend bool operator==(const WindowConfig&, const WindowConfig&) = default;
};

// The JSON form, with camel-case keys in the record's order.
Json to_json(const WindowConfig& config);

// Reads the JSON form. Every key of two or more words except "windowClassname" is also
// accepted in its lower-case hyphenated form ("drag-drop-enabled"). Absent keys keep their
// defaults. On failure the answer holds the reason.
struct WindowConfigParse {
    std::optional<WindowConfig> config;
    std::string error;
};
WindowConfigParse window_config_from_json(const Json& json);

}  // namespace veltrum::app
