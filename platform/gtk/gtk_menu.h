#pragma once

// GTK widgets for menu nodes: a menu bar or a context menu built from a node tree, kept in step
// with the nodes while it is shown.

#include <gtk/gtk.h>

#include <deque>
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

// What a context menu needs to know of the input that a window received before the menu
// opened. Pages open context menus in answer to a press, but only after a round trip to the
// page, when the press is no longer the event being handled.
//
// - The last press of a mouse button or a key: the menu pops up with it all the same, as if it
//   had opened during the press. That tells the toolkit which button opened the menu and when,
//   so the release of that button a moment later keeps the menu open instead of closing it.
// - The last key events: the web view hands a key that the page left alone back to the toolkit
//   once the page is done with it, and expects it to come back through itself. When the menu
//   has taken the keyboard in between, the toolkit gives that key to the menu instead, and the
//   web view would swallow the next key the user types. The menu passes such a key back to
//   the web view.
class MenuTrigger {
public:
    // One key event as the window saw it.
    struct KeyStamp {
        GdkEventType type;
        guint32 time;
        guint16 keycode;
        bool operator==(const KeyStamp&) const = default;
    };

    // Watches the key events of `window` and the button presses of `window` and `content`.
    MenuTrigger(GtkWindow* window, GtkWidget* content);
    ~MenuTrigger();
    MenuTrigger(const MenuTrigger&) = delete;
    MenuTrigger& operator=(const MenuTrigger&) = delete;

    // Disconnects from the widgets (they are going) and forgets what it saw.
    void stop();
    // The last press, or null when there was none.
    const GdkEvent* event() const { return m_event; }
    // The last key events, oldest first.
    const std::deque<KeyStamp>& keys() const { return m_keys; }

    static KeyStamp stamp(const GdkEvent* event);

private:
    static gboolean on_event(GtkWidget*, GdkEvent* event, gpointer self);

    GtkWidget* m_window;
    GtkWidget* m_content;
    GdkEvent* m_event = nullptr;  // a copy, owned
    std::deque<KeyStamp> m_keys;
};

// Shows `menu` as a context menu of `window` at `at` (pixels of the window's client area, below
// its menu bar when it has one), or at the pointer when `at` is empty. `client` is the web view;
// `trigger` (null when there is none) what the window's input was until now. The widgets go
// when the menu closes.
void popup_context_menu(std::shared_ptr<MenuNode> menu, GtkWindow* window, GtkWidget* client,
                        std::optional<MenuPosition> at, double scale, const MenuTrigger* trigger,
                        std::shared_ptr<MenuContext> context);

}  // namespace veltrum::platform::gtk
