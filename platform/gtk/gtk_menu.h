#pragma once

// GTK widgets for menu nodes: a menu bar or a context menu built from a node tree, kept in step
// with the nodes while it is shown.

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/menu.h"

namespace veltrum::platform::gtk {

// What every view of one window shares: the window, its accelerator group (menu bars bind
// accelerators there; context menus only show them) and where choices go.
struct MenuContext {
    GtkWindow* window = nullptr;
    GtkAccelGroup* accel_group = nullptr;  // null: show accelerators without binding them
    std::string window_label;
    MenuActivation on_activate;
};

class MenuItemView;

// The items of one container node inside a GtkMenuShell (a GtkMenuBar or a GtkMenu).
class MenuShellView final : public MenuObserver {
public:
    MenuShellView(std::shared_ptr<MenuNode> node, GtkMenuShell* shell,
                  std::shared_ptr<MenuContext> context);
    ~MenuShellView() override;
    MenuShellView(const MenuShellView&) = delete;
    MenuShellView& operator=(const MenuShellView&) = delete;

    GtkMenuShell* shell() const { return m_shell; }

    void node_changed(const MenuNode&) override {}
    void children_changed(const MenuNode&) override { rebuild(); }

private:
    void rebuild();

    std::shared_ptr<MenuNode> m_node;
    GtkMenuShell* m_shell;  // one reference held
    std::shared_ptr<MenuContext> m_context;
    std::vector<std::unique_ptr<MenuItemView>> m_items;
};

// Shows `menu` as a context menu of `window` at `x`, `y` (logical pixels of the window's
// client area, below its menu bar when it has one), or at the pointer when `at_pointer`. The
// widgets go when the menu closes.
void popup_context_menu(std::shared_ptr<MenuNode> menu, GtkWindow* window, GtkWidget* client,
                        std::optional<MenuPosition> at, double scale,
                        std::shared_ptr<MenuContext> context);

}  // namespace veltrum::platform::gtk
