/*
 * Converts a window configuration between its C++ record and JSON. Both directions walk one field
 * list, and the type of each member picks the encode or decode overload that handles it, so a new
 * field needs a line in that list and, if its type is new, a pair of overloads. Decoding starts
 * from a default record, keeps the first error it meets and hands out the record only when there
 * is none. Keys outside the list are ignored.
 */
#include "app/window_config.h"

#include "base/json.h"

#include <cctype>
#include <string_view>

#include "base/url.h"

namespace veltrum::app {
namespace {

// The record's keys in order, each bound to its member. to_json and window_config_from_json
// both walk this one list.
template <typename Config, typename Visitor>
void visit_fields(Config& c, Visitor&& visit) {
    // The order also decides which error is reported: with a wrong label and a wrong width, the
    // label's reason is returned.
    visit("label", c.label);
    visit("create", c.create);
    visit("url", c.url);
    visit("userAgent", c.user_agent);
    visit("dragDropEnabled", c.drag_drop_enabled);
    visit("center", c.center);
    visit("x", c.x);
    visit("y", c.y);
    visit("width", c.width);
    visit("height", c.height);
    visit("minWidth", c.min_width);
    visit("minHeight", c.min_height);
    visit("maxWidth", c.max_width);
    visit("maxHeight", c.max_height);
    visit("resizable", c.resizable);
    visit("maximizable", c.maximizable);
    visit("minimizable", c.minimizable);
    visit("closable", c.closable);
    visit("title", c.title);
    visit("fullscreen", c.fullscreen);
    visit("focus", c.focus);
    visit("transparent", c.transparent);
    visit("maximized", c.maximized);
    visit("visible", c.visible);
    visit("decorations", c.decorations);
    visit("alwaysOnBottom", c.always_on_bottom);
    visit("alwaysOnTop", c.always_on_top);
    visit("visibleOnAllWorkspaces", c.visible_on_all_workspaces);
    visit("contentProtected", c.content_protected);
    visit("skipTaskbar", c.skip_taskbar);
    visit("windowClassname", c.window_classname);
    visit("theme", c.theme);
    visit("titleBarStyle", c.title_bar_style);
    visit("hiddenTitle", c.hidden_title);
    visit("acceptFirstMouse", c.accept_first_mouse);
    visit("tabbingIdentifier", c.tabbing_identifier);
    visit("additionalBrowserArgs", c.additional_browser_args);
    visit("shadow", c.shadow);
    visit("windowEffects", c.window_effects);
    visit("incognito", c.incognito);
    visit("parent", c.parent);
    visit("proxyUrl", c.proxy_url);
    visit("zoomHotkeysEnabled", c.zoom_hotkeys_enabled);
    visit("browserExtensionsEnabled", c.browser_extensions_enabled);
    visit("useHttpsScheme", c.use_https_scheme);
    visit("devtools", c.devtools);
    visit("backgroundColor", c.background_color);
}

// "dragDropEnabled" -> "drag-drop-enabled"; one-word keys have no alias.
std::string hyphenated(std::string_view key) {
    std::string alias;
    for (char c : key) {
        // The casts matter because isupper and tolower are undefined for a negative char.
        if (std::isupper(static_cast<unsigned char>(c))) {
            alias += '-';
            alias += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            alias += c;
        }
    }
    return alias;
}

// Encoding ------------------------------------------------------------------------------------

Json encode(const std::string& value) {
    return value;
}
// Without this overload a bool would convert to double and be written as a number.
Json encode(bool value) {
    return value;
}
Json encode(double value) {
    return value;
}
Json encode(const WindowUrl& value) {
    // Both alternatives become a plain string, so their kind is not recorded; decoding tells them
    // apart again by the scheme.
    return std::visit(
        [](const auto& url) -> Json {
            if constexpr (std::is_same_v<std::decay_t<decltype(url)>, AppPath>) {
                return url.path;
            } else {
                return url.href;
            }
        },
        value);
}
Json encode(ThemeChoice value) {
    return value == ThemeChoice::Dark ? "Dark" : "Light";
}
Json encode(TitleBarStyle value) {
    switch (value) {
        case TitleBarStyle::Transparent:
            return "Transparent";
        case TitleBarStyle::Overlay:
            return "Overlay";
        case TitleBarStyle::Visible:
            break;
    }
    return "Visible";
}
Json encode(const Color& value) {
    return Json::array({value.red, value.green, value.blue, value.alpha});
}
Json encode(const WindowEffects& value) {
    Json json = Json::object();
    json["effects"] = value.effects;
    json["state"] = value.state ? Json(*value.state) : Json();
    json["radius"] = value.radius ? Json(*value.radius) : Json();
    json["color"] = value.color ? encode(*value.color) : Json();
    return json;
}
// The overloads for std::string, bool and double must stay above this template: argument-dependent
// lookup does not find them when it is instantiated.
template <typename T>
Json encode(const std::optional<T>& value) {
    return value ? encode(*value) : Json();
}

// Decoding: each answers an empty text on success, else the reason ----------------------------

std::string decode(const Json& json, std::string& out) {
    // The type is tested first because get throws on a mismatch; this way a bad value becomes a
    // reason and `out` stays untouched.
    if (!json.is_string()) {
        return "expected a string";
    }
    out = json.get<std::string>();
    return {};
}
std::string decode(const Json& json, bool& out) {
    if (!json.is_boolean()) {
        return "expected a boolean";
    }
    out = json.get<bool>();
    return {};
}
std::string decode(const Json& json, double& out) {
    if (!json.is_number()) {
        return "expected a number";
    }
    out = json.get<double>();
    return {};
}
std::string decode(const Json& json, WindowUrl& out) {
    if (!json.is_string()) {
        return "expected a string";
    }
    auto text = json.get<std::string>();
    auto parsed = url::Url::parse(text);
    // Only these two schemes make an absolute URL, stored as the parser's href. Text that does not
    // parse, or has a scheme other than data, is kept as an application path exactly as written.
    if (parsed && (parsed->scheme() == "http" || parsed->scheme() == "https")) {
        out = AbsoluteUrl{parsed->href()};
    } else if (parsed && parsed->scheme() == "data") {
        return "data URLs are not supported";
    } else {
        out = AppPath{text};
    }
    return {};
}
std::string decode(const Json& json, ThemeChoice& out) {
    std::string text;
    if (!decode(json, text).empty() || (text != "Light" && text != "Dark")) {
        return "expected \"Light\" or \"Dark\"";
    }
    out = text == "Dark" ? ThemeChoice::Dark : ThemeChoice::Light;
    return {};
}
std::string decode(const Json& json, TitleBarStyle& out) {
    std::string text;
    // The returned reason can be dropped: a value that is no string leaves `text` empty, which
    // matches no name and ends in the last branch.
    decode(json, text);
    if (text == "Visible") {
        out = TitleBarStyle::Visible;
    } else if (text == "Transparent") {
        out = TitleBarStyle::Transparent;
    } else if (text == "Overlay") {
        out = TitleBarStyle::Overlay;
    } else {
        return "expected \"Visible\", \"Transparent\" or \"Overlay\"";
    }
    return {};
}
std::string decode(const Json& json, Color& out) {
    if (!json.is_array() || json.size() < 3 || json.size() > 4) {
        return "expected [red, green, blue] or [red, green, blue, alpha]";
    }
    // The size check above keeps the index within these four pointers. With three elements the
    // last is not written, so [10, 20, 30] becomes 10, 20, 30, 255.
    uint8_t* channels[] = {&out.red, &out.green, &out.blue, &out.alpha};
    out.alpha = 255;
    for (std::size_t i = 0; i < json.size(); ++i) {
        // Negative numbers and fractions are not unsigned, so -1 and 1.5 fail the first test. The
        // value is compared at 64 bits before narrowing, since 256 cast to uint8_t would turn into
        // 0.
        if (!json[i].is_number_unsigned() || json[i].get<uint64_t>() > 255) {
            return "colour channels are whole numbers from 0 to 255";
        }
        *channels[i] = static_cast<uint8_t>(json[i].get<uint64_t>());
    }
    return {};
}
std::string decode(const Json& json, WindowEffects& out) {
    if (!json.is_object()) {
        return "expected an object";
    }
    out = {};
    // A missing key gives an empty list, while null is refused because it is not an array. The
    // reasons carry the inner key, so the caller's prefix makes "windowEffects: effects: expected
    // strings".
    if (auto effects = json.find("effects"); effects != json.end()) {
        if (!effects->is_array()) {
            return "effects: expected an array";
        }
        for (const auto& effect : *effects) {
            if (!effect.is_string()) {
                return "effects: expected strings";
            }
            out.effects.push_back(effect.get<std::string>());
        }
    }
    return {};
}
template <typename T>
std::string decode(const Json& json, std::optional<T>& out) {
    // Null empties an optional member; for a plain one such as width it is an error.
    if (json.is_null()) {
        out.reset();
        return {};
    }
    // Decoding into a local keeps `out` unchanged on failure, even where a Color fails after its
    // first channels were written.
    T value{};
    if (auto error = decode(json, value); !error.empty()) {
        return error;
    }
    out = std::move(value);
    return {};
}

}  // namespace

Json to_json(const WindowConfig& config) {
    Json json = Json::object();
    visit_fields(config,
                 [&json](const char* key, const auto& member) { json[key] = encode(member); });
    return json;
}

WindowConfigParse window_config_from_json(const Json& json) {
    if (!json.is_object()) {
        return {std::nullopt, "a window configuration is a JSON object"};
    }
    WindowConfig config;
    std::string error;
    visit_fields(config, [&](const char* key, auto& member) {
        // The walk cannot be cut short, so after the first error the remaining visits do nothing.
        if (!error.empty()) {
            return;
        }
        auto found = json.find(key);
        std::string alias = hyphenated(key);
        // The camel-case spelling wins when both are present. One-word keys such as "title" equal
        // their alias and need no second lookup.
        if (found == json.end() && alias != key && std::string_view(key) != "windowClassname") {
            found = json.find(alias);
        }
        if (found != json.end()) {
            if (auto reason = decode(*found, member); !reason.empty()) {
                // The listed key is named even if the hyphenated one was used: "min-width" holding
                // "wide" reports "minWidth: expected a number".
                error = std::string(key) + ": " + reason;
            }
        }
    });
    if (!error.empty()) {
        return {std::nullopt, error};
    }
    return {std::move(config), {}};
}

}  // namespace veltrum::app
