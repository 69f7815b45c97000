#pragma once

// Native menus on Windows: a window's menu bar (in the frame, outside the client area that the
// web view's host covers), its accelerators, and context menus, built from menu nodes and kept
// in step with them. Main thread only.

#include <windows.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/menu.h"
#include "platform/win32/win32_accelerator.h"

namespace veltrum::platform::win32 {

// The text a Windows menu item shows: the node's text up to a NUL (where the system would cut
// it), tabs as spaces (a tab starts the accelerator column), then a tab and the accelerator.
// "&" marks the mnemonic as it does in the node's text.
std::wstring item_text(const MenuNode& node);

class MenuTree;

// The menus of one top-level window: its bar, the accelerators of the bar's items, and its
// context menus. It subclasses the window to see the choices (WM_COMMAND) and its own
// messages, and lets go of the window when the window goes.
class WindowMenus {
public:
    WindowMenus(HWND window, std::string label);
    ~WindowMenus();
    WindowMenus(const WindowMenus&) = delete;
    WindowMenus& operator=(const WindowMenus&) = delete;

    // Shows `menu` as the window's bar (null removes the bar).
    void set_menu(std::shared_ptr<MenuNode> menu, MenuActivation on_activate);

    // Opens `menu` as a context menu once the current message has been handled; the refusal
    // when the window is not the active one or the user has made no press to answer.
    std::optional<std::string> popup(std::shared_ptr<MenuNode> menu, std::optional<MenuPosition> at,
                                     MenuActivation on_activate);

    HMENU bar() const;
    HACCEL accelerators() const;
    // The command of the first item shown for `node` in the bar; 0 when it shows none.
    UINT command_of(const MenuNode& node) const;
    // The command of the bar's item whose accelerator holds the Windows key with `key` and
    // exactly the ACCEL `flags`; 0 when there is none.
    UINT windows_key_command(WORD key, BYTE flags) const;

    // How long a press may answer a context menu: the page's round trip, with room for a busy
    // page, but not long enough for a page to keep a press in store.
    static constexpr DWORD kPressFreshness = 5000;

private:
    static LRESULT CALLBACK subclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                     UINT_PTR id, DWORD_PTR data);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
    void rebuild_bar();
    void open_popup();
    void choose(const std::shared_ptr<MenuNode>& node, const MenuActivation& on_activate);

    HWND m_window;
    std::string m_label;
    std::shared_ptr<MenuNode> m_root;  // the bar's menu
    std::unique_ptr<MenuTree> m_bar;
    MenuActivation m_on_activate;
    bool m_rebuild_posted = false;

    struct PendingPopup {
        std::shared_ptr<MenuNode> menu;
        POINT at{};  // screen pixels
        MenuActivation on_activate;
    };
    std::optional<PendingPopup> m_pending_popup;
    std::optional<DWORD> m_spent_press;  // the input time that has answered a menu
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Offered every message that the event loop takes, before it is translated: an accelerator
// of the bar of the message's top-level window (the message may be for a child, such as the
// web view's) is carried out, and true says the message is used up.
bool translate_menu_accelerator(MSG& message);

// Carries out a predefined item's own action for `window` (the editing keys, minimise,
// maximise, hide, the about dialog); the others do nothing here.
void run_predefined(const MenuNode& node, HWND window);

}  // namespace veltrum::platform::win32
