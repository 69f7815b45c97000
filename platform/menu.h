#pragma once

// Native menus as data: a tree of menu nodes that the command layer builds and changes, and
// that a window shows as its menu bar or as a context menu. The backend renders the nodes and
// watches them, so a change to a node shows at once wherever it is shown.
//
// One node may sit in several parents and be shown by several windows; it lives while anything
// holds it. Main thread only, except where a member says otherwise.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace veltrum::platform {

enum class MenuKind { Menu, MenuItem, Predefined, Submenu, Check, Icon };

enum class PredefinedAction {
    Separator,
    Copy,
    Cut,
    Paste,
    SelectAll,
    Undo,
    Redo,
    Minimize,
    Maximize,
    Fullscreen,
    Hide,
    HideOthers,
    ShowAll,
    CloseWindow,
    Quit,
    About,
    Services,
};

// Modifier bits of an accelerator.
enum AcceleratorModifier : uint8_t {
    kModShift = 1,
    kModCtrl = 2,
    kModAlt = 4,
    kModSuper = 8,
};

// A key combination: modifiers and one main key, named by its key code name ("KeyS", "F5",
// "NumpadAdd") and by the X keysym name the backend binds ("s", "F5", "KP_Add").
struct Accelerator {
    uint8_t modifiers = 0;
    std::string code;
    std::string keysym;
    // The label a menu shows at the item's right, for example "Shift+Ctrl+S".
    std::string label;

    bool operator==(const Accelerator&) const = default;
};

struct MenuImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // exactly width * height * 4 bytes
};

// An image or the name of an icon of the desktop's icon theme.
using MenuIcon = std::variant<MenuImage, std::string>;

struct AboutMetadata {
    std::optional<std::string> name, version, short_version, comments, copyright, license, website,
        website_label, credits;
    std::optional<std::vector<std::string>> authors;
    std::optional<MenuImage> icon;
};

// The longest text of one About member, in bytes, and the most authors an About item keeps. Longer
// texts are cut at a character boundary and end in "…"; further authors are dropped and the list
// ends in "…". The dialog lays its text out at once, so what reaches it must stay small.
inline constexpr std::size_t kMaxAboutFieldBytes = 4096;
inline constexpr std::size_t kMaxAboutAuthors = 64;

// Cuts every member of `about` down to the bounds above.
void bound_about(AboutMetadata& about);

// `text` cut to at most `max_bytes` bytes at a UTF-8 character boundary, ending in "…" when it
// was cut (the ellipsis counts in the bound).
std::string shorten_utf8(std::string_view text, std::size_t max_bytes);

// The text of the about dialog: one line per member given ("Name: ", "Version: ", "Authors: "
// with the authors joined by ", ", "License: ", "Website: " and the others), in that order.
std::string about_text(const AboutMetadata& about);

class MenuNode;

// Told about every change of a node it watches. Changes of properties and of the children list
// are told apart so that a view can update a widget in place or rebuild a container.
class MenuObserver {
public:
    virtual ~MenuObserver() = default;
    virtual void node_changed(const MenuNode& node) = 0;
    virtual void children_changed(const MenuNode& node) = 0;
};

class MenuNode : public std::enable_shared_from_this<MenuNode> {
public:
    MenuNode(MenuKind kind, std::string id) : m_kind(kind), m_id(std::move(id)) {}
    ~MenuNode();
    MenuNode(const MenuNode&) = delete;
    MenuNode& operator=(const MenuNode&) = delete;

    MenuKind kind() const { return m_kind; }
    const std::string& id() const { return m_id; }
    bool is_container() const { return m_kind == MenuKind::Menu || m_kind == MenuKind::Submenu; }

    const std::string& text() const { return m_text; }
    bool enabled() const { return m_enabled; }
    bool checked() const { return m_checked; }
    const std::optional<Accelerator>& accelerator() const { return m_accelerator; }
    const std::optional<MenuIcon>& icon() const { return m_icon; }
    PredefinedAction action() const { return m_action; }
    const std::optional<AboutMetadata>& about() const { return m_about; }
    const std::vector<std::shared_ptr<MenuNode>>& children() const { return m_children; }

    void set_text(std::string text);
    void set_enabled(bool enabled);
    void set_checked(bool checked);
    void set_accelerator(std::optional<Accelerator> accelerator);
    void set_icon(std::optional<MenuIcon> icon);
    // Set once, before the node is shown.
    void set_predefined(PredefinedAction action, std::optional<AboutMetadata> about);

    // `position` is clamped to the number of children.
    void insert_child(std::size_t position, std::shared_ptr<MenuNode> child);
    // Answers the removed child, or null when there is none at that position.
    std::shared_ptr<MenuNode> remove_child_at(std::size_t position);
    // False when `child` is not a child of this node.
    bool remove_child(const MenuNode& child);

    // The first node with `id` among the children and their submenus, depth first in menu order.
    // Iterative, and each submenu is searched once however often it appears: linear in the
    // distinct nodes and their child lists, at any depth.
    std::shared_ptr<MenuNode> find(const std::string& id) const;

    // Called once, from the destructor, when the node goes (main thread). One callback per node;
    // setting another replaces it.
    void set_gone_callback(std::function<void(const MenuNode&)> gone) { m_gone = std::move(gone); }

    // Observers are held weakly by address; an observer removes itself before it goes.
    void add_observer(MenuObserver* observer);
    void remove_observer(MenuObserver* observer);

private:
    void notify_changed();
    void notify_children();

    MenuKind m_kind;
    std::string m_id;
    std::string m_text;
    bool m_enabled = true;
    bool m_checked = false;
    std::optional<Accelerator> m_accelerator;
    std::optional<MenuIcon> m_icon;
    PredefinedAction m_action = PredefinedAction::Separator;
    std::optional<AboutMetadata> m_about;
    std::vector<std::shared_ptr<MenuNode>> m_children;
    std::vector<MenuObserver*> m_observers;
    std::function<void(const MenuNode&)> m_gone;
};

// How much a menu shows, and the bounds of it. A window shows at most kMaxMenuDepth levels of
// items (the menu's own items are level 1, the items of a submenu in it level 2, ...) and at
// most kMaxShownMenuItems items in all, where a submenu that appears several times counts each
// time it appears (each appearance is widgets of its own). Real menus stay far below both; a
// page that builds more is refused with menu_bounds_error(), and a shown menu that a later
// change takes past a bound shows only what fits (the backend enforces the same bounds).
inline constexpr std::size_t kMaxMenuDepth = 64;
inline constexpr std::size_t kMaxShownMenuItems = 4096;

struct MenuShape {
    std::size_t depth = 0;  // levels of items; 0 for an empty container or a non-container
    std::size_t items = 0;  // items shown, every appearance counted
    bool too_deep = false;  // more than the depth bound given
    bool too_many = false;  // more than the item bound given
};

// Measures what showing `node` makes. Iterative; stops as soon as a bound is passed, so it
// takes at most about `max_items` steps whatever the shape (deep chains, a submenu repeated at
// every level).
MenuShape measure_menu(const MenuNode& node, std::size_t max_depth = kMaxMenuDepth,
                       std::size_t max_items = kMaxShownMenuItems);

// The "menu error: ..." text for a shape past the bounds, or nothing.
std::optional<std::string> menu_bounds_error(const MenuShape& shape);

// Where a context menu opens, relative to the top-left corner of the window's client area.
struct MenuPosition {
    double x = 0;
    double y = 0;
    bool physical = false;
};

// What the backend reports when the user chooses an item that is not predefined (a Check item
// has already flipped): the item and the label of the window whose menu it was.
using MenuActivation =
    std::function<void(const std::shared_ptr<MenuNode>& item, const std::string& window_label)>;

}  // namespace veltrum::platform
