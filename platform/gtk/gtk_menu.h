#pragma once

// GTK widgets for menu nodes: a menu bar or a context menu built from a node tree, kept in step
// with the nodes while it is shown.

#include <gtk/gtk.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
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
    // Items shown through this context now. A change that would show more than
    // kMaxShownMenuItems shows only the items that fit.
    std::size_t shown = 0;
};

// A menu bar that asks for no width of its own: items past the window's edge are cut off
// instead of widening the window (a bar of a thousand items would make it tens of thousands of
// pixels wide).
GtkWidget* menu_bar_new();

class MenuItemView;

// The items of one container node inside a GtkMenuShell (a GtkMenuBar or a GtkMenu). `level` is
// the level of those items (1 for a menu bar or context menu); submenus below kMaxMenuDepth
// levels are shown empty.
class MenuShellView final : public MenuObserver {
public:
    MenuShellView(std::shared_ptr<MenuNode> node, GtkMenuShell* shell,
                  std::shared_ptr<MenuContext> context, std::size_t level = 1);
    ~MenuShellView() override;
    MenuShellView(const MenuShellView&) = delete;
    MenuShellView& operator=(const MenuShellView&) = delete;

    GtkMenuShell* shell() const { return m_shell; }

    void node_changed(const MenuNode&) override {}
    void children_changed(const MenuNode&) override { rebuild(); }

private:
    // Keeps the items that still match the node's first children and makes the rest, as far as
    // the context's bound allows: adding at the end costs one item, not the whole menu again.
    void rebuild();

    std::shared_ptr<MenuNode> m_node;
    GtkMenuShell* m_shell;  // one reference held
    std::shared_ptr<MenuContext> m_context;
    std::size_t m_level;
    std::vector<std::unique_ptr<MenuItemView>> m_items;
};

// What a context menu needs to know of the input that a window received before the menu
// opened. Pages open context menus in answer to a press, but only after a round trip to the
// page, when the press is no longer the event being handled.
//
// - The last press of a mouse button or a key that the user made (events sent by other
//   programs or made in this process do not count): a context menu takes the pointer and the
//   keyboard, so it opens only in answer to such a press, seen at most kPressFreshness ago and
//   not yet answered by another menu. The menu pops up with it, as if it had opened during
//   the press. That tells the toolkit which button opened the menu and when, so the release
//   of that button a moment later keeps the menu open instead of closing it.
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

    // How long a press may answer a context menu: the page's round trip, with room for a busy
    // page, but not long enough for a page to keep a press in store.
    static constexpr gint64 kPressFreshness = gint64{5} * G_USEC_PER_SEC;

    // Disconnects from the widgets (they are going) and forgets what it saw.
    void stop();
    // The last press if it may answer a menu at monotonic time `now` (microseconds): seen
    // within kPressFreshness and not spent; null otherwise.
    const GdkEvent* fresh_press(gint64 now) const;
    // The last press has answered a menu.
    void spend_press() { m_spent = true; }
    // The last key events, oldest first.
    const std::deque<KeyStamp>& keys() const { return m_keys; }

    static KeyStamp stamp(const GdkEvent* event);

private:
    static gboolean on_event(GtkWidget*, GdkEvent* event, gpointer self);

    GtkWidget* m_window;
    GtkWidget* m_content;
    GdkEvent* m_event = nullptr;  // a copy, owned
    gint64 m_event_at = 0;        // monotonic time it was seen
    bool m_spent = false;
    std::deque<KeyStamp> m_keys;
};

// Shows `menu` as a context menu of `window` at `at` (pixels of the window's client area, below
// its menu bar when it has one), or at the pointer when `at` is empty. `client` is the web view;
// `trigger` (null when there is none) what the window's input was until now. The widgets go
// when the menu closes. Answers the refusal ("menu error: ...") when the window is not active,
// has no fresh press to answer (MenuTrigger) or the menu could not take the pointer and the
// keyboard; nothing when the menu is shown.
std::optional<std::string> popup_context_menu(std::shared_ptr<MenuNode> menu, GtkWindow* window,
                                              GtkWidget* client, std::optional<MenuPosition> at,
                                              double scale, MenuTrigger* trigger,
                                              std::shared_ptr<MenuContext> context);

}  // namespace veltrum::platform::gtk
