/*
 * Turns JSON command arguments into the typed values that menus are built from: item payloads,
 * icons, creation options, kinds and positions. Each decoder answers with the decoded value or
 * with a DecodeFailure holding a reason. An item payload has no tag, so it is tried against one
 * form after another; submenu items and creation options send their nested lists back through the
 * same decoders. Optional object members are read through a small helper that remembers the first
 * failure. Nothing is kept between calls, and names and default texts come from constant tables.
 */
#include "commands/menu_payload.h"

#include <array>
#include <utility>

namespace veltrum::commands {
namespace {

using platform::MenuKind;
using platform::PredefinedAction;

// One row ties the name used in JSON to its action and to the default label.
struct PredefinedName {
    std::string_view name;
    PredefinedAction action;
    std::string_view text;
};

// Searched from the top both by name and by action, so each of the two must stay unique: a second
// row with the same key would not be found. The `&` in a text is handed on as it stands.
constexpr PredefinedName kPredefined[] = {
    {"Separator", PredefinedAction::Separator, ""},
    {"Copy", PredefinedAction::Copy, "&Copy"},
    {"Cut", PredefinedAction::Cut, "Cu&t"},
    {"Paste", PredefinedAction::Paste, "&Paste"},
    {"SelectAll", PredefinedAction::SelectAll, "Select &All"},
    {"Undo", PredefinedAction::Undo, "Undo"},
    {"Redo", PredefinedAction::Redo, "Redo"},
    {"Minimize", PredefinedAction::Minimize, "&Minimize"},
    {"Maximize", PredefinedAction::Maximize, "Ma&ximize"},
    {"Fullscreen", PredefinedAction::Fullscreen, "Toggle Full Screen"},
    {"Hide", PredefinedAction::Hide, "&Hide"},
    {"HideOthers", PredefinedAction::HideOthers, "Hide Others"},
    {"ShowAll", PredefinedAction::ShowAll, "Show All"},
    {"CloseWindow", PredefinedAction::CloseWindow, "Close"},
    {"Quit", PredefinedAction::Quit, "&Exit"},
    {"About", PredefinedAction::About, "&About"},
    {"Services", PredefinedAction::Services, "Services"},
};

// menu_kind_text() returns data() of these views as a C string, so each text must stay a whole
// string literal, which ends in a zero byte.
constexpr std::pair<std::string_view, MenuKind> kKinds[] = {
    {"Menu", MenuKind::Menu},
    {"MenuItem", MenuKind::MenuItem},
    {"Predefined", MenuKind::Predefined},
    {"Submenu", MenuKind::Submenu},
    {"Check", MenuKind::Check},
    {"Icon", MenuKind::Icon},
};

// For the number 5 where a text is expected this gives "type must be string, but is number".
std::string type_reason(const char* expected, const Json& value) {
    return std::string("type must be ") + expected + ", but is " + value.type_name();
}

// Reads optional members of an object: absent or null leaves the target empty; a value of the
// wrong type sets `failure` (the first one wins) and answers false.
class Members {
public:
    explicit Members(const Json& object) : m_object(object) {}

    // The pointer goes into the JSON object itself and is valid only as long as that object is.
    // Folding null into "absent" here makes every reader below treat both alike.
    const Json* get(const char* key) const {
        auto found = m_object.find(key);
        return found == m_object.end() || found->is_null() ? nullptr : &*found;
    }
    // A member set to null does not count, so {"text": null} lacks its text as far as try_form()
    // is concerned.
    bool has(const char* key) const { return get(key) != nullptr; }

    void text(const char* key, std::optional<std::string>& target) {
        if (const Json* value = get(key)) {
            if (value->is_string()) {
                target = value->get<std::string>();
            } else {
                fail(type_reason("string", *value));
            }
        }
    }
    void boolean(const char* key, std::optional<bool>& target) {
        if (const Json* value = get(key)) {
            if (value->is_boolean()) {
                target = value->get<bool>();
            } else {
                fail(type_reason("boolean", *value));
            }
        }
    }
    // An array of texts.
    void texts(const char* key, std::optional<std::vector<std::string>>& target) {
        // Unlike the other readers, this one can fail halfway and leave the elements read so far
        // in the target. Callers must therefore check ok() before using the result, as
        // decode_object() does.
        const Json* value = get(key);
        if (!value) {
            return;
        }
        if (!value->is_array()) {
            return fail(type_reason("array", *value));
        }
        // Set before the loop, so that an empty array gives an empty list, which stays distinct
        // from an absent member.
        target.emplace();
        for (const auto& element : *value) {
            if (!element.is_string()) {
                return fail(type_reason("string", element));
            }
            target->push_back(element.get<std::string>());
        }
    }
    // `decode` must return a variant of T and DecodeFailure. Its reason is taken over unchanged,
    // without the name of the member it came from.
    template <typename T, typename Decoder>
    void custom(const char* key, std::optional<T>& target, Decoder decode) {
        if (const Json* value = get(key)) {
            auto decoded = decode(*value);
            if (auto* failure = std::get_if<DecodeFailure>(&decoded)) {
                fail(failure->reason);
            } else {
                target = std::move(std::get<T>(decoded));
            }
        }
    }

    bool ok() const { return !m_failure; }
    // Call this only after ok() answered false: it dereferences the optional, which is empty until
    // something failed.
    const std::string& failure() const { return *m_failure; }
    // Reading goes on after a failure, so later calls are expected and must not overwrite the
    // reason already held.
    void fail(std::string reason) {
        if (!m_failure) {
            m_failure = std::move(reason);
        }
    }

private:
    // A reference, not a copy: the JSON object must outlive this reader.
    const Json& m_object;
    std::optional<std::string> m_failure;
};

// Reads an object's members into a T with `read(members, result)`; fails for a value that is not
// an object and with the first mistyped member.
template <class T, class Read>
Decoded<T> decode_object(const Json& value, Read read) {
    if (!value.is_object()) {
        return DecodeFailure{type_reason("object", value)};
    }
    T result;
    Members members(value);
    // Reads all members without stopping; a failure is looked at once, afterwards, and the partly
    // filled result is then dropped.
    read(members, result);
    if (!members.ok()) {
        return DecodeFailure{members.failure()};
    }
    return result;
}

// The text members of About metadata.
constexpr std::pair<const char*, std::optional<std::string> AboutArg::*> kAboutTexts[] = {
    {"name", &AboutArg::name},
    {"version", &AboutArg::version},
    {"shortVersion", &AboutArg::short_version},
    {"comments", &AboutArg::comments},
    {"copyright", &AboutArg::copyright},
    {"license", &AboutArg::license},
    {"website", &AboutArg::website},
    {"websiteLabel", &AboutArg::website_label},
    {"credits", &AboutArg::credits},
};

// The text members are driven by the table above through member pointers, so a further text needs
// just a new row there.
Decoded<AboutArg> decode_about(const Json& value) {
    return decode_object<AboutArg>(value, [](Members& members, AboutArg& about) {
        for (const auto& [key, member] : kAboutTexts) {
            members.text(key, about.*member);
        }
        members.texts("authors", about.authors);
        members.custom("icon", about.icon, decode_icon);
    });
}

// Takes "Copy" or {"About": {...}}. The plain name "About" and {"About": null} give the same
// result, the action without metadata.
Decoded<PredefinedArg> decode_predefined(const Json& value) {
    if (value.is_string()) {
        auto action = predefined_from_name(value.get_ref<const std::string&>());
        if (!action) {
            return DecodeFailure{"unknown predefined menu item `" + value.get<std::string>() + "`"};
        }
        return PredefinedArg{*action, std::nullopt};
    }
    // The size test refuses an object with further members beside "About". The contains() test
    // must come before value["About"], since indexing a const object requires the key to exist.
    if (value.is_object() && value.size() == 1 && value.contains("About")) {
        const Json& metadata = value["About"];
        if (metadata.is_null()) {
            return PredefinedArg{PredefinedAction::About, std::nullopt};
        }
        auto about = decode_about(metadata);
        if (auto* failure = std::get_if<DecodeFailure>(&about)) {
            return *failure;
        }
        return PredefinedArg{PredefinedAction::About, std::get<AboutArg>(std::move(about))};
    }
    return DecodeFailure{"expected a predefined menu item name or {\"About\": metadata}"};
}

// The bounds are those of uint32_t. Checking them first matters because get<uint32_t>() would
// silently cut a larger number down.
bool is_u32(const Json& value) {
    return Args::integer_fits(value, 0, 4294967295.0L);
}

// Each form: the members it requires and those it may have. Nothing when it does not fit.
std::optional<ItemPayload> try_form(ItemPayload::Form form, const Json& value) {
    ItemPayload item;
    item.form = form;
    // Handled ahead of the object test because a reference is an array: [7, "Submenu"] gives rid 7
    // and kind Submenu. The size is tested before either element is touched.
    if (form == ItemPayload::Form::Reference) {
        if (!value.is_array() || value.size() != 2 || !is_u32(value[0]) || !value[1].is_string()) {
            return std::nullopt;
        }
        auto kind = menu_kind_from_text(value[1].get_ref<const std::string&>());
        if (!kind) {
            return std::nullopt;
        }
        item.rid = value[0].get<ResourceId>();
        item.kind = *kind;
        return item;
    }
    if (!value.is_object()) {
        return std::nullopt;
    }
    Members members(value);
    // Cases that break go on to the shared reads at the end. Predefined and Submenu return on
    // their own because they take fewer members: neither reads an accelerator or a handler.
    switch (form) {
        case ItemPayload::Form::Reference:
            break;
        case ItemPayload::Form::Predefined:
            if (!members.has("item")) {
                return std::nullopt;
            }
            // An unknown name fails this form only, and the caller then tries the next ones.
            members.custom("item", item.item, decode_predefined);
            members.text("text", item.text);
            return members.ok() ? std::optional(std::move(item)) : std::nullopt;
        case ItemPayload::Form::Check:
            if (!members.has("text") || !members.has("checked")) {
                return std::nullopt;
            }
            members.boolean("checked", item.checked);
            break;
        case ItemPayload::Form::Icon:
            if (!members.has("text") || !members.has("icon")) {
                return std::nullopt;
            }
            members.custom("icon", item.icon, decode_icon);
            break;
        case ItemPayload::Form::Submenu: {
            if (!members.has("text") || !members.has("items")) {
                return std::nullopt;
            }
            // Recursion: each child goes through every form again, so submenus may nest. A single
            // child that fits no form makes the whole submenu form not fit. The get() cannot be
            // null here, as has() was tested above.
            auto items = decode_item_payloads(*members.get("items"));
            if (std::holds_alternative<DecodeFailure>(items)) {
                return std::nullopt;
            }
            item.items = std::get<std::vector<ItemPayload>>(std::move(items));
            members.text("text", item.text);
            members.text("id", item.id);
            members.boolean("enabled", item.enabled);
            return members.ok() ? std::optional(std::move(item)) : std::nullopt;
        }
        case ItemPayload::Form::Plain:
            if (!members.has("text")) {
                return std::nullopt;
            }
            break;
    }
    // Shared by Check, Icon and Plain. Above, only the presence of the text was tested; its type
    // is checked here, so {"text": 5} is turned down at this point.
    members.text("text", item.text);
    members.text("id", item.id);
    members.boolean("enabled", item.enabled);
    members.text("accelerator", item.accelerator);
    members.text("handler", item.handler);
    return members.ok() ? std::optional(std::move(item)) : std::nullopt;
}

}  // namespace

// The match is exact, case included: "copy" finds nothing.
std::optional<platform::PredefinedAction> predefined_from_name(std::string_view name) {
    for (const auto& entry : kPredefined) {
        if (entry.name == name) {
            return entry.action;
        }
    }
    return std::nullopt;
}

// Empty for a separator, and also for an action that has no row in the table.
std::string predefined_default_text(platform::PredefinedAction action) {
    for (const auto& entry : kPredefined) {
        if (entry.action == action) {
            return std::string(entry.text);
        }
    }
    return {};
}

// The pointer refers to a string literal, so the caller neither frees it nor has to copy it.
const char* menu_kind_text(platform::MenuKind kind) {
    for (const auto& [text, value] : kKinds) {
        if (value == kind) {
            return text.data();
        }
    }
    return "";
}

std::optional<platform::MenuKind> menu_kind_from_text(std::string_view text) {
    for (const auto& [name, value] : kKinds) {
        if (name == text) {
            return value;
        }
    }
    return std::nullopt;
}

// The order decides, since the first fitting form wins. Plain needs no more than a text and so
// comes last: tried earlier, it would take {"text": "A", "checked": true} and drop the check
// state. An item with both `checked` and `icon` becomes a Check. The reasons of the single forms
// are lost; the caller sees just kNoFormFits.
Decoded<ItemPayload> decode_item_payload(const Json& value) {
    for (auto form :
         {ItemPayload::Form::Reference, ItemPayload::Form::Predefined, ItemPayload::Form::Check,
          ItemPayload::Form::Icon, ItemPayload::Form::Submenu, ItemPayload::Form::Plain}) {
        if (auto item = try_form(form, value)) {
            return std::move(*item);
        }
    }
    return DecodeFailure{kNoFormFits};
}

// All or nothing: the first element that fails ends the decoding with its reason. Order is kept,
// and an empty array gives an empty list.
Decoded<std::vector<ItemPayload>> decode_item_payloads(const Json& value) {
    if (!value.is_array()) {
        return DecodeFailure{type_reason("array", value)};
    }
    std::vector<ItemPayload> items;
    items.reserve(value.size());
    for (const auto& element : value) {
        auto item = decode_item_payload(element);
        if (auto* failure = std::get_if<DecodeFailure>(&item)) {
            return *failure;
        }
        items.push_back(std::get<ItemPayload>(std::move(item)));
    }
    return items;
}

// For places that accept only an existing object: a description of a new item, such as {"text":
// "A"}, is refused here.
Decoded<ItemPayload> decode_item_reference(const Json& value) {
    if (auto item = try_form(ItemPayload::Form::Reference, value)) {
        return std::move(*item);
    }
    return DecodeFailure{"expected an item reference [rid, kind]"};
}

// The JSON type picks the form: number, string, array or object. A number leaves `form` at its
// default.
Decoded<IconArg> decode_icon(const Json& value) {
    IconArg icon;
    if (value.is_number()) {
        if (!is_u32(value)) {
            return DecodeFailure{Args::integer_reason(value, 0, 4294967295u)};
        }
        icon.rid = value.get<ResourceId>();
        return icon;
    }
    // Any text is accepted here; whether it names a known icon is not checked at this stage.
    if (value.is_string()) {
        icon.form = IconArg::Form::Name;
        icon.name = value.get<std::string>();
        return icon;
    }
    // The elements are checked, but the bytes are not kept: the result carries only the form.
    if (value.is_array()) {
        auto bytes = decode_byte_array(value);
        if (auto* failure = std::get_if<DecodeFailure>(&bytes)) {
            return *failure;
        }
        icon.form = IconArg::Form::RawBytes;
        return icon;
    }
    // Both sides are range-checked before they are read as uint32_t; otherwise 4294967296 would
    // turn into 0. An object that misses a condition gets the general reason below, while bad
    // `rgba` data reports its own.
    if (value.is_object() && value.contains("rgba") && value.contains("width") &&
        value.contains("height") && is_u32(value["width"]) && is_u32(value["height"])) {
        auto bytes = decode_byte_array(value["rgba"]);
        if (auto* failure = std::get_if<DecodeFailure>(&bytes)) {
            return *failure;
        }
        icon.form = IconArg::Form::Rgba;
        icon.bytes = std::get<std::string>(std::move(bytes));
        icon.width = value["width"].get<uint32_t>();
        icon.height = value["height"].get<uint32_t>();
        return icon;
    }
    return DecodeFailure{
        "data did not match any of the accepted icon forms (an image resource id, an object "
        "with `rgba`, `width` and `height`, or a native icon name)"};
}

// Every member is optional, so {} decodes to options with nothing set; which ones a kind needs is
// not decided here. Unlike in try_form(), the reason for a mistyped member reaches the caller.
Decoded<NewOptions> decode_new_options(const Json& value) {
    return decode_object<NewOptions>(value, [](Members& members, NewOptions& options) {
        members.text("id", options.id);
        members.text("text", options.text);
        members.boolean("enabled", options.enabled);
        members.boolean("checked", options.checked);
        members.text("accelerator", options.accelerator);
        members.custom("item", options.item, decode_predefined);
        members.custom("icon", options.icon, decode_icon);
        members.custom("items", options.items, decode_item_payloads);
    });
}

Decoded<platform::MenuKind> decode_menu_kind(const Json& value) {
    if (!value.is_string()) {
        return DecodeFailure{type_reason("string", value)};
    }
    if (auto kind = menu_kind_from_text(value.get_ref<const std::string&>())) {
        return *kind;
    }
    // The list in this text is written by hand and must be kept in step with kKinds.
    return DecodeFailure{"unknown variant `" + value.get<std::string>() +
                         "`, expected one of `Menu`, `MenuItem`, `Predefined`, `Submenu`, "
                         "`Check`, `Icon`"};
}

Decoded<platform::MenuPosition> decode_menu_position(const Json& value) {
    const DecodeFailure failure{
        "expected {\"Logical\": {\"x\", \"y\"}} or {\"Physical\": {\"x\", \"y\"}}"};
    // Exactly one member, so an object with both "Logical" and "Physical" is refused rather than
    // one being preferred.
    if (!value.is_object() || value.size() != 1) {
        return failure;
    }
    bool physical = value.contains("Physical");
    // `value` itself stands for "neither key found", which the address comparison below detects.
    // That works because all three branches are references to existing JSON values, so no copy is
    // made.
    const Json& point = physical                    ? value["Physical"]
                        : value.contains("Logical") ? value["Logical"]
                                                    : value;
    if (&point == &value || !point.is_object() || !point.contains("x") || !point.contains("y")) {
        return failure;
    }
    const Json& x = point["x"];
    const Json& y = point["y"];
    // Physical coordinates must be integers in the range of int32_t, so 2147483648 is refused.
    // Logical ones may be any number: {"Logical": {"x": 10.5, "y": -3}} gives 10.5, -3.0 and
    // `physical` false.
    if (physical) {
        const long double lo = -2147483648.0L;
        const long double hi = 2147483647.0L;
        if (!Args::integer_fits(x, lo, hi) || !Args::integer_fits(y, lo, hi)) {
            return failure;
        }
    } else if (!x.is_number() || !y.is_number()) {
        return failure;
    }
    // A double holds every 32-bit integer exactly, so physical coordinates lose nothing here.
    return platform::MenuPosition{x.get<double>(), y.get<double>(), physical};
}

}  // namespace veltrum::commands
