#pragma once

// The "menu" group: native menus built by the page out of menu objects held in the calling web
// view's resource table, shown as a window's menu bar or as a context menu. A choice of an item
// is sent, as the item's id in a JSON string, through the channel registered for that id.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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

// Menu id to channel, for every web view; registering an id again replaces its channel.
class MenuHandlers {
public:
    void set(const std::string& id, bridge::ChannelSender sender);
    std::optional<bridge::ChannelSender> find(const std::string& id) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, bridge::ChannelSender, std::less<>> m_handlers;
};

// The next number of the menu id counter (from 1000, one for every menu object of the run).
uint64_t next_menu_number();

// The freedesktop icon name shown for a native icon name, or nothing for an unknown name.
std::optional<std::string> native_icon_theme_name(std::string_view name);

inline constexpr const char* kUnexpectedKind = "unexpected menu item kind";
inline constexpr const char* kNotAChild =
    "menu error: This menu item is not a child of this `Menu` or `Submenu`";

struct MenuProduct {
    std::string name;
    std::string version;
};

bridge::CommandGroup make_menu_group(MenuProduct product);

}  // namespace veltrum::commands
