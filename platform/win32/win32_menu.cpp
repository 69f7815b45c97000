#include "platform/win32/win32_menu.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/thread_check.h"
#include "platform/win32/win32_accelerator.h"
#include "platform/win32/win32_dpi.h"
#include "platform/win32/win32_icon.h"
#include "platform/win32/win32_text.h"

namespace veltrum::platform::win32 {
namespace {

// The window's own messages: a shown menu changed, and a context menu waits to open.
constexpr UINT kMenuChanged = WM_APP + 0x2A1;
constexpr UINT kOpenPopup = WM_APP + 0x2A2;
constexpr UINT_PTR kSubclassId = 0x5645;  // one subclass of ours per window
// Commands of the bar's items start here; a context menu's at 1 (0 means nothing chosen).
constexpr UINT kFirstBarCommand = 0x1000;
constexpr UINT kFirstPopupCommand = 1;

bool is_separator(const MenuNode& node) {
    return node.kind() == MenuKind::Predefined && node.action() == PredefinedAction::Separator;
}

// Ctrl with one key, as the user's own keystroke: Ctrl down, the key down, the key up, Ctrl up.
void send_control_keystroke(WORD key) {
    INPUT inputs[4] = {};
    const WORD keys[4] = {VK_CONTROL, key, key, VK_CONTROL};
    for (int i = 0; i < 4; ++i) {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = keys[i];
        inputs[i].ki.dwFlags = (i >= 2) ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(4, inputs, sizeof(INPUT));
}

// The about dialog: a task dialog on a thread of its own, so that the event loop keeps
// running under it; a message box where the system has no task dialogs.
void show_about(HWND owner, const AboutMetadata& about) {
    auto title = wide("About " + about.name.value_or(""));
    auto text = wide(about_text(about));
    // The members were cut to their bounds when the item was made; a NUL in them would cut the
    // dialog's text, so such a text is shown up to it.
    if (!title) {
        title = L"About";
    }
    if (!text) {
        std::string plain = about_text(about);
        text = wide(plain.substr(0, plain.find('\0'))).value_or(L"");
    }
    std::thread([owner, caption = std::move(*title), body = std::move(*text)] {
        using TaskDialogIndirectCall = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
        // The common controls the program already uses (version 6 by its manifest).
        HMODULE controls = GetModuleHandleW(L"comctl32.dll");
        if (controls == nullptr) {
            controls = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        }
        auto task_dialog = controls == nullptr
                               ? nullptr
                               : reinterpret_cast<TaskDialogIndirectCall>(reinterpret_cast<void*>(
                                     GetProcAddress(controls, "TaskDialogIndirect")));
        bool shown = false;
        if (task_dialog != nullptr) {
            TASKDIALOGCONFIG config{};
            config.cbSize = sizeof config;
            config.hwndParent = IsWindow(owner) ? owner : nullptr;
            config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
            config.dwCommonButtons = TDCBF_OK_BUTTON;
            config.pszWindowTitle = caption.c_str();
            config.pszContent = body.c_str();
            shown = SUCCEEDED(task_dialog(&config, nullptr, nullptr, nullptr));
        }
        if (!shown) {
            MessageBoxW(IsWindow(owner) ? owner : nullptr, body.c_str(), caption.c_str(),
                        MB_OK | MB_ICONINFORMATION);
        }
    }).detach();
}

std::unordered_map<HWND, WindowMenus*>& registry() {
    static std::unordered_map<HWND, WindowMenus*> windows;
    return windows;
}

// The small icon size, at the window's DPI.
int icon_side(HWND window) {
    return MulDiv(16, static_cast<int>(window_dpi(window)), 96);
}

}  // namespace

std::wstring item_text(const MenuNode& node) {
    std::string text = node.text().substr(0, node.text().find('\0'));
    for (char& c : text) {
        if (c == '\t') {
            c = ' ';
        }
    }
    if (node.accelerator()) {
        text += '\t' + accelerator_text(*node.accelerator());
    }
    // Texts come from JSON and are well-formed; anything else shows as nothing.
    return wide(text).value_or(std::wstring());
}

// One native menu built from a node tree: the HMENU with its submenus, the item behind each
// command, the bitmaps of the icons and the accelerator table. It watches every node it shows
// and says once, through on_change, that it no longer matches them.
class MenuTree final : public MenuObserver {
public:
    enum class Kind { Bar, Popup };

    MenuTree(Kind kind, UINT first_command, int bitmap_side)
        : m_kind(kind), m_first_command(first_command), m_icon_side(bitmap_side) {}
    ~MenuTree() override {
        for (const auto& node : m_observed) {
            node->remove_observer(this);
        }
        if (m_menu != nullptr) {
            DestroyMenu(m_menu);  // its submenus with it
        }
        for (HBITMAP bitmap : m_bitmaps) {
            DeleteObject(bitmap);
        }
        if (m_accelerators != nullptr) {
            DestroyAcceleratorTable(m_accelerators);
        }
    }
    MenuTree(const MenuTree&) = delete;
    MenuTree& operator=(const MenuTree&) = delete;

    std::function<void()> on_change;

    void node_changed(const MenuNode&) override { changed(); }
    void children_changed(const MenuNode&) override { changed(); }

    // Builds the menu of `root`'s items, iteratively and within the bounds of menu.h: at most
    // kMaxShownMenuItems items in all and kMaxMenuDepth levels (deeper submenus show empty).
    void build(const std::shared_ptr<MenuNode>& root) {
        m_menu = m_kind == Kind::Bar ? CreateMenu() : CreatePopupMenu();
        if (m_menu == nullptr) {
            return;
        }
        observe(root);
        struct Frame {
            const MenuNode* node;
            HMENU menu;
            std::size_t level;
        };
        std::vector<Frame> pending{{root.get(), m_menu, 1}};
        std::vector<ACCEL> table;
        std::size_t shown = 0;
        while (!pending.empty() && shown < kMaxShownMenuItems) {
            const Frame frame = pending.back();
            pending.pop_back();
            UINT position = 0;
            for (const auto& child : frame.node->children()) {
                if (shown == kMaxShownMenuItems) {
                    break;
                }
                ++shown;
                observe(child);
                MENUITEMINFOW info{};
                info.cbSize = sizeof info;
                std::wstring text;
                if (is_separator(*child)) {
                    info.fMask = MIIM_FTYPE;
                    info.fType = MFT_SEPARATOR;
                } else {
                    text = item_text(*child);
                    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_STATE | MIIM_ID;
                    info.fType = MFT_STRING;
                    info.dwTypeData = text.data();
                    info.fState = child->enabled() ? MFS_ENABLED : MFS_DISABLED;
                    if (child->kind() == MenuKind::Check && child->checked()) {
                        info.fState |= MFS_CHECKED;
                    }
                    info.wID = m_first_command + static_cast<UINT>(m_items.size());
                    m_items.push_back(child);
                    if (HBITMAP bitmap = icon_of(*child)) {
                        info.fMask |= MIIM_BITMAP;
                        info.hbmpItem = bitmap;
                    }
                    if (child->kind() == MenuKind::Submenu) {
                        HMENU submenu = CreatePopupMenu();
                        if (submenu != nullptr) {
                            info.fMask |= MIIM_SUBMENU;
                            info.hSubMenu = submenu;
                        }
                    } else if (child->accelerator() && m_kind == Kind::Bar) {
                        bind(*child->accelerator(), info.wID, table);
                    }
                }
                if (!InsertMenuItemW(frame.menu, position, TRUE, &info)) {
                    if (info.hSubMenu != nullptr) {
                        DestroyMenu(info.hSubMenu);
                    }
                    continue;
                }
                ++position;
                // Past the depth bound a submenu shows empty.
                if (info.hSubMenu != nullptr && frame.level < kMaxMenuDepth) {
                    pending.push_back({child.get(), info.hSubMenu, frame.level + 1});
                }
            }
        }
        if (!table.empty()) {
            m_accelerators = CreateAcceleratorTableW(table.data(), static_cast<int>(table.size()));
        }
    }

    HMENU handle() const { return m_menu; }
    HACCEL accelerators() const { return m_accelerators; }

    // The menu now belongs to a window that destroys it with itself.
    void give_up_menu() { m_menu = nullptr; }

    std::shared_ptr<MenuNode> node_of(UINT command) const {
        if (command < m_first_command || command - m_first_command >= m_items.size()) {
            return nullptr;
        }
        return m_items[command - m_first_command];
    }

    UINT command_of(const MenuNode& node) const {
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i].get() == &node) {
                return m_first_command + static_cast<UINT>(i);
            }
        }
        return 0;
    }

    // The command whose accelerator holds the Windows key with `key` and exactly `flags`.
    UINT windows_key_command(WORD key, BYTE flags) const {
        for (const auto& [binding, command] : m_windows_key_bindings) {
            if (binding.key == key && binding.flags == flags) {
                return command;
            }
        }
        return 0;
    }

private:
    void changed() {
        if (!m_changed) {
            m_changed = true;
            if (on_change) {
                on_change();
            }
        }
    }

    void observe(const std::shared_ptr<MenuNode>& node) {
        if (m_observed_set.insert(node.get()).second) {
            node->add_observer(this);
            m_observed.push_back(node);
        }
    }

    void bind(const Accelerator& accelerator, UINT command, std::vector<ACCEL>& table) {
        auto binding = key_binding(accelerator);
        if (!binding) {
            return;
        }
        if (binding->windows_key) {
            // No accelerator table names the Windows key: such keys are matched by hand.
            m_windows_key_bindings.emplace_back(*binding, command);
            return;
        }
        table.push_back({binding->flags, binding->key, static_cast<WORD>(command)});
    }

    HBITMAP icon_of(const MenuNode& node) {
        if (node.kind() != MenuKind::Icon || !node.icon()) {
            return nullptr;
        }
        // A native icon name names an icon of another desktop: Windows shows no picture for it.
        const auto* image = std::get_if<MenuImage>(&*node.icon());
        if (image == nullptr) {
            return nullptr;
        }
        HBITMAP bitmap = make_bitmap(image->width, image->height, image->rgba, m_icon_side,
                                     Alpha::Premultiplied);
        if (bitmap != nullptr) {
            m_bitmaps.push_back(bitmap);
        }
        return bitmap;
    }

    Kind m_kind;
    UINT m_first_command;
    int m_icon_side;
    HMENU m_menu = nullptr;
    HACCEL m_accelerators = nullptr;
    bool m_changed = false;
    std::vector<std::shared_ptr<MenuNode>> m_items;     // by command
    std::vector<std::shared_ptr<MenuNode>> m_observed;  // every node shown, once
    std::unordered_set<const MenuNode*> m_observed_set;
    std::vector<HBITMAP> m_bitmaps;
    std::vector<std::pair<KeyBinding, UINT>> m_windows_key_bindings;
};

void run_predefined(const MenuNode& node, HWND window) {
    switch (node.action()) {
        // The editing items press their keys on the focused control, so that a page which
        // handles Ctrl+C itself sees the keystroke; where the page leaves it alone the engine
        // copies, as for the user's own Ctrl+C.
        case PredefinedAction::Copy:
            send_control_keystroke('C');
            break;
        case PredefinedAction::Cut:
            send_control_keystroke('X');
            break;
        case PredefinedAction::Paste:
            send_control_keystroke('V');
            break;
        case PredefinedAction::SelectAll:
            send_control_keystroke('A');
            break;
        case PredefinedAction::Minimize:
            ShowWindow(window, SW_MINIMIZE);
            break;
        case PredefinedAction::Maximize:
            ShowWindow(window, SW_MAXIMIZE);
            break;
        case PredefinedAction::Hide:
            ShowWindow(window, SW_HIDE);
            break;
        case PredefinedAction::About:
            if (node.about()) {
                show_about(window, *node.about());
            }
            break;
        default:
            break;
    }
}

WindowMenus::WindowMenus(HWND window, std::string label)
    : m_window(window), m_label(std::move(label)) {
    SetWindowSubclass(m_window, &WindowMenus::subclass, kSubclassId,
                      reinterpret_cast<DWORD_PTR>(this));
    registry()[m_window] = this;
}

WindowMenus::~WindowMenus() {
    *m_alive = false;
    if (m_window != nullptr) {
        registry().erase(m_window);
        RemoveWindowSubclass(m_window, &WindowMenus::subclass, kSubclassId);
        if (m_bar) {
            SetMenu(m_window, nullptr);
        }
    }
}

HMENU WindowMenus::bar() const {
    return m_bar ? m_bar->handle() : nullptr;
}

HACCEL WindowMenus::accelerators() const {
    return m_bar ? m_bar->accelerators() : nullptr;
}

UINT WindowMenus::command_of(const MenuNode& node) const {
    return m_bar ? m_bar->command_of(node) : 0;
}

UINT WindowMenus::windows_key_command(WORD key, BYTE flags) const {
    return m_bar ? m_bar->windows_key_command(key, flags) : 0;
}

void WindowMenus::set_menu(std::shared_ptr<MenuNode> menu, MenuActivation on_activate) {
    VELTRUM_ASSERT_MAIN_THREAD();
    m_root = std::move(menu);
    m_on_activate = std::move(on_activate);
    rebuild_bar();
}

void WindowMenus::rebuild_bar() {
    m_rebuild_posted = false;
    if (m_window == nullptr) {
        return;
    }
    std::unique_ptr<MenuTree> old = std::move(m_bar);
    if (m_root) {
        m_bar =
            std::make_unique<MenuTree>(MenuTree::Kind::Bar, kFirstBarCommand, icon_side(m_window));
        // Changes are gathered: the bar is built again once, after the message at hand (a page
        // that adds a thousand items has it built once, not a thousand times).
        m_bar->on_change = [this] {
            if (!m_rebuild_posted && m_window != nullptr) {
                m_rebuild_posted = PostMessageW(m_window, kMenuChanged, 0, 0) != FALSE;
            }
        };
        m_bar->build(m_root);
    }
    // The frame takes the bar; the client area, which the web view's host covers, shrinks by it.
    SetMenu(m_window, m_bar ? m_bar->handle() : nullptr);
    DrawMenuBar(m_window);
}

std::optional<std::string> WindowMenus::popup(std::shared_ptr<MenuNode> menu,
                                              std::optional<MenuPosition> at,
                                              MenuActivation on_activate) {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_window == nullptr || GetForegroundWindow() != m_window) {
        return std::string("menu error: a context menu opens only while its window is active");
    }
    // The menu takes the mouse and the keyboard: only a press the user made lately may open
    // it, and each press opens at most one menu. The system tells the time of the last input
    // of the session; the web engine's own windows see the presses, not this program.
    LASTINPUTINFO input{};
    input.cbSize = sizeof input;
    const bool fresh = GetLastInputInfo(&input) && GetTickCount() - input.dwTime <= kPressFreshness;
    if (!fresh || m_spent_press == input.dwTime) {
        return std::string(
            "menu error: a context menu opens only in answer to a mouse button or key press in "
            "its window, within 5 seconds of it and once per press");
    }
    POINT point{};
    if (at) {
        const double scale = scale_of(window_dpi(m_window));
        const double x = at->physical ? at->x : at->x * scale;
        const double y = at->physical ? at->y : at->y * scale;
        // Kept inside what the system's coordinates carry.
        point.x = static_cast<LONG>(std::clamp(std::round(x), -32768.0, 32767.0));
        point.y = static_cast<LONG>(std::clamp(std::round(y), -32768.0, 32767.0));
        ClientToScreen(m_window, &point);
    } else if (!GetCursorPos(&point)) {
        return std::string("menu error: failed to get cursor position");
    }
    m_spent_press = input.dwTime;
    m_pending_popup = PendingPopup{std::move(menu), point, std::move(on_activate)};
    if (!PostMessageW(m_window, kOpenPopup, 0, 0)) {
        m_pending_popup.reset();
        return std::string("menu error: the context menu could not be opened");
    }
    return std::nullopt;
}

void WindowMenus::open_popup() {
    if (!m_pending_popup || m_window == nullptr) {
        return;
    }
    PendingPopup pending = std::move(*m_pending_popup);
    m_pending_popup.reset();
    MenuTree tree(MenuTree::Kind::Popup, kFirstPopupCommand, icon_side(m_window));
    tree.build(pending.menu);
    if (tree.handle() == nullptr) {
        return;
    }
    // The menu runs a loop of its own until it closes; tasks posted to the event loop keep
    // running under it. This object may go meanwhile (the window is destroyed): what follows
    // uses copies.
    auto alive = m_alive;
    HWND window = m_window;
    const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(
        tree.handle(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, pending.at.x,
        pending.at.y, window, nullptr));
    // The system's advice: a message after the menu, so that the next click is not lost.
    PostMessageW(window, WM_NULL, 0, 0);
    if (!*alive || chosen == 0) {
        return;
    }
    if (auto node = tree.node_of(chosen)) {
        choose(node, pending.on_activate);
    }
}

void WindowMenus::choose(const std::shared_ptr<MenuNode>& node, const MenuActivation& on_activate) {
    // A submenu opens rather than being chosen; a disabled item cannot be chosen.
    if (!node->enabled() || node->kind() == MenuKind::Submenu) {
        return;
    }
    if (node->kind() == MenuKind::Predefined && node->action() != PredefinedAction::CloseWindow &&
        node->action() != PredefinedAction::Quit) {
        run_predefined(*node, m_window);
        return;
    }
    // The handler may close the window and with it this object.
    const MenuActivation handler = on_activate;
    const std::string label = m_label;
    if (handler) {
        handler(node, label);
    }
}

LRESULT CALLBACK WindowMenus::subclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                       UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<WindowMenus*>(data);
    bool handled = false;
    LRESULT result = 0;
    try {
        result = self->handle(message, wparam, lparam, handled);
    } catch (...) {
        // No exception may unwind through the system's frames.
        std::terminate();
    }
    return handled ? result : DefSubclassProc(window, message, wparam, lparam);
}

LRESULT WindowMenus::handle(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
    switch (message) {
        case WM_COMMAND:
            // From the bar (0) or from an accelerator (1); never from a control.
            if (lparam == 0 && HIWORD(wparam) <= 1 && m_bar) {
                if (auto node = m_bar->node_of(LOWORD(wparam))) {
                    handled = true;
                    choose(node, m_on_activate);
                }
            }
            return 0;
        case kMenuChanged:
            handled = true;
            if (m_rebuild_posted) {
                rebuild_bar();
            }
            return 0;
        case kOpenPopup:
            handled = true;
            open_popup();
            return 0;
        case WM_NCDESTROY: {
            // The system destroys the window's menu with the window.
            if (m_bar) {
                m_bar->give_up_menu();
            }
            registry().erase(m_window);
            RemoveWindowSubclass(m_window, &WindowMenus::subclass, kSubclassId);
            HWND window = m_window;
            m_window = nullptr;
            handled = true;
            return DefSubclassProc(window, message, wparam, lparam);
        }
        default:
            return 0;
    }
}

bool translate_menu_accelerator(MSG& message) {
    if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST || message.hwnd == nullptr) {
        return false;
    }
    // The web view's host and the engine's windows are children: their keys go to the bar of
    // the top-level window that holds them.
    HWND root = GetAncestor(message.hwnd, GA_ROOT);
    auto found = registry().find(root);
    if (found == registry().end()) {
        return false;
    }
    WindowMenus& menus = *found->second;
    if (HACCEL table = menus.accelerators();
        table != nullptr && TranslateAcceleratorW(root, table, &message)) {
        return true;
    }
    if ((message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) &&
        ((GetKeyState(VK_LWIN) | GetKeyState(VK_RWIN)) & 0x8000)) {
        BYTE flags = FVIRTKEY;
        if (GetKeyState(VK_CONTROL) & 0x8000) {
            flags |= FCONTROL;
        }
        if (GetKeyState(VK_SHIFT) & 0x8000) {
            flags |= FSHIFT;
        }
        if (GetKeyState(VK_MENU) & 0x8000) {
            flags |= FALT;
        }
        if (UINT command = menus.windows_key_command(static_cast<WORD>(message.wParam), flags)) {
            SendMessageW(root, WM_COMMAND, MAKEWPARAM(command, 1), 0);
            return true;
        }
    }
    return false;
}

}  // namespace veltrum::platform::win32
