#pragma once

// The item payloads of the menu group, decoded from JSON before anything is built: each element
// is tried against the accepted forms in order and the first that fits is taken.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json_fwd.h"
#include "commands/args.h"
#include "commands/resource_table.h"
#include "platform/menu.h"

namespace veltrum::commands {

// An icon as the page gave it; only an image id, an RGBA object or a native icon name can
// become an icon, the other forms fail when the icon is made.
struct IconArg {
    enum class Form { ImageId, Rgba, Name, RawBytes } form = Form::ImageId;
    ResourceId rid = 0;
    std::string bytes;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string name;
};

struct AboutArg {
    std::optional<std::string> name, version, short_version, comments, copyright, license, website,
        website_label, credits;
    std::optional<std::vector<std::string>> authors;
    std::optional<IconArg> icon;
};

struct PredefinedArg {
    platform::PredefinedAction action = platform::PredefinedAction::Separator;
    std::optional<AboutArg> about;
};

struct ItemPayload {
    enum class Form { Reference, Predefined, Check, Icon, Submenu, Plain } form = Form::Plain;
    // Reference
    ResourceId rid = 0;
    platform::MenuKind kind = platform::MenuKind::MenuItem;
    // The members, as far as the form has them.
    std::optional<std::string> id, text, accelerator, handler;
    std::optional<bool> enabled, checked;
    std::optional<IconArg> icon;
    std::optional<PredefinedArg> item;
    std::vector<ItemPayload> items;
};

// The options of `new`: every member optional.
struct NewOptions {
    std::optional<std::string> id, text, accelerator;
    std::optional<bool> enabled, checked;
    std::optional<PredefinedArg> item;
    std::optional<IconArg> icon;
    std::optional<std::vector<ItemPayload>> items;
};

inline constexpr const char* kNoFormFits =
    "data did not match any of the accepted menu item forms (an item reference [rid, kind], a "
    "predefined item, a check item, an icon item, a submenu or a plain item)";

Decoded<ItemPayload> decode_item_payload(const Json& value);
Decoded<std::vector<ItemPayload>> decode_item_payloads(const Json& value);
Decoded<ItemPayload> decode_item_reference(const Json& value);
Decoded<IconArg> decode_icon(const Json& value);
Decoded<NewOptions> decode_new_options(const Json& value);
Decoded<platform::MenuKind> decode_menu_kind(const Json& value);
Decoded<platform::MenuPosition> decode_menu_position(const Json& value);

// The text of a kind, and the kind of a text.
const char* menu_kind_text(platform::MenuKind kind);
std::optional<platform::MenuKind> menu_kind_from_text(std::string_view text);

// The predefined action of a name, and its default text.
std::optional<platform::PredefinedAction> predefined_from_name(std::string_view name);
std::string predefined_default_text(platform::PredefinedAction action);

}  // namespace veltrum::commands
