#pragma once

// The "menu" group: native menus built by the page out of menu objects held in the calling web
// view's resource table, shown as a window's menu bar or as a context menu. A choice of an item
// is sent, as the item's id in a JSON string, through the channel registered for that id.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/channel.h"
#include "bridge/command_group.h"
#include "commands/resource_table.h"
#include "platform/menu.h"

namespace veltrum::commands {

// One table hold on a menu object. The object itself may sit behind several ids and in several
// parents; it lives while any of them holds it.
class MenuResource final : public Resource {
public:
    explicit MenuResource(std::shared_ptr<platform::MenuNode> node) : m_node(std::move(node)) {}
    const std::shared_ptr<platform::MenuNode>& node() const { return m_node; }

private:
    std::shared_ptr<platform::MenuNode> m_node;
};

// Menu id to channel, for every web view; registering an id again replaces its channel. A
// registration lasts while the object that made it (`owner`) lives and the document of the web
// view that made it stays: forget_owner() and forget_web_view() take it out.
class MenuHandlers {
public:
    void set(const std::string& id, bridge::ChannelSender sender, const platform::MenuNode* owner,
             std::string web_view_label);
    std::optional<bridge::ChannelSender> find(const std::string& id) const;
    // The object went: its registration goes, unless the id names another object's by now.
    void forget_owner(const std::string& id, const platform::MenuNode* owner);
    // The top document of the web view ended: every registration it made goes.
    void forget_web_view(std::string_view web_view_label);
    std::size_t size() const;

private:
    struct Entry {
        bridge::ChannelSender sender;
        const platform::MenuNode* owner = nullptr;
        std::string web_view_label;
    };
    mutable std::mutex m_mutex;
    std::map<std::string, Entry, std::less<>> m_handlers;
};

// The longest menu id a page may choose, in bytes; a longer one is refused with kIdTooLong.
inline constexpr std::size_t kMaxMenuIdBytes = 1024;
// The largest width and height of an icon image, in pixels. A menu shows icons in a box of
// 16 x 16 pixels (scaled down, aspect kept), so this only keeps the work of scaling small.
inline constexpr uint32_t kMaxMenuIconSide = 1024;

// The next number of the menu id counter (from 1000, one for every menu object of the run).
uint64_t next_menu_number();

// The freedesktop icon name shown for a native icon name, or nothing for an unknown name.
std::optional<std::string> native_icon_theme_name(std::string_view name);

inline constexpr const char* kUnexpectedKind = "unexpected menu item kind";
inline constexpr const char* kIdTooLong = "menu error: a menu id may be at most 1024 bytes long";
inline constexpr const char* kNotAChild =
    "menu error: This menu item is not a child of this `Menu` or `Submenu`";

struct MenuProduct {
    std::string name;
    std::string version;
};

bridge::CommandGroup make_menu_group(MenuProduct product);

}  // namespace veltrum::commands
