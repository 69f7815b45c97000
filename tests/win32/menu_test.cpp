// The Win32 backend's native menus on a real (X) display under Wine, run by
// tests/win32/client_test.sh in its suite mode (Xvfb and openbox, the system's DPI at 96 times
// VELTRUM_TEST_SCALE): the bar outside the client area, choices by click and by accelerator
// through the event loop's translation, Check items, icons, the predefined items, context
// menus at a position, and what a page may build that no menu should show.
//
// A click is the WM_COMMAND that the system sends for a click on a bar item; a real pointer
// click into the bar would open the system's modal menu loop, which Wine runs against the X
// pointer that a test cannot move in step with it. Context menus are driven by keys, which
// their modal loop reads from the thread's queue.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/menu_payload.h"
#include "platform/platform.h"
#include "platform/win32/win32_menu.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window.h"
#include "tests/platform/display.h"

namespace veltrum::platform {
namespace {

using testing::display_scale;
using win32::Win32Window;
using win32::WindowMenus;

std::shared_ptr<MenuNode> node(MenuKind kind, const std::string& id, const std::string& text = "") {
    auto made = std::make_shared<MenuNode>(kind, id);
    made->set_text(text);
    return made;
}

std::shared_ptr<MenuNode> predefined(PredefinedAction action, const std::string& id) {
    auto made = std::make_shared<MenuNode>(MenuKind::Predefined, id);
    made->set_predefined(action, std::nullopt);
    made->set_text(commands::predefined_default_text(action));
    return made;
}

std::wstring menu_string(HMENU menu, UINT command) {
    wchar_t text[1024] = {};
    const int length = GetMenuStringW(menu, command, text, 1024, MF_BYCOMMAND);
    return std::wstring(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

struct Chosen {
    std::string id;
    std::string window;
};

class Win32MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = win32::create_platform(create_system(), win32::WebEngine::None);
        ASSERT_TRUE(started.platform) << started.error;
        m_platform = std::move(started.platform);
        WindowOptions options;
        options.label = "menus";
        options.title = "Menus";
        WebViewOptions web_view;
        web_view.label = options.label;
        auto created = m_platform->create_window(options, std::move(web_view), {});
        ASSERT_TRUE(created.window) << created.error;
        m_window = std::static_pointer_cast<Win32Window>(created.window);
        SetForegroundWindow(hwnd());
    }

    HWND hwnd() const { return m_window->handle(); }
    WindowMenus& menus() const { return *m_window->menus(); }
    HMENU bar() const { return menus().bar(); }

    MenuActivation recorder() {
        return [this](const std::shared_ptr<MenuNode>& item, const std::string& label) {
            m_chosen.push_back({item->id(), label});
            // What the menu group does for a Check item.
            if (item->kind() == MenuKind::Check) {
                item->set_checked(!item->checked());
            }
        };
    }

    // Runs the event loop through `steps`, each as a task of its own: what a step posts (keys,
    // the menus' own messages) is handled before the next step runs. The loop runs once per
    // platform, so a test runs it once.
    void run_steps(std::vector<Task> steps) {
        EventLoop& loop = m_platform->loop();
        auto pending = std::make_shared<std::deque<Task>>(steps.begin(), steps.end());
        auto next = std::make_shared<Task>();
        *next = [&loop, pending, next] {
            if (pending->empty()) {
                loop.quit(0);
                return;
            }
            Task step = std::move(pending->front());
            pending->pop_front();
            step();
            loop.post(*next);
        };
        EXPECT_EQ(loop.run(*next), 0);
        *next = nullptr;  // the task held itself
    }

    // Clicks the bar's item for `item`, as the system reports a click.
    void click(const MenuNode& item) {
        const UINT command = menus().command_of(item);
        ASSERT_NE(command, 0u) << item.id();
        SendMessageW(hwnd(), WM_COMMAND, MAKEWPARAM(command, 0), 0);
    }

    // A key pressed in the web view's host (the focused child) with Ctrl held, through the
    // loop's translation: the thread's key state says Ctrl is down while the key comes.
    void press_with_control(WORD key) {
        BYTE state[256] = {};
        GetKeyboardState(state);
        state[VK_CONTROL] = 0x80;
        SetKeyboardState(state);
        PostMessageW(host(), WM_KEYDOWN, key, 1);
    }
    static void release_keys() {
        BYTE state[256] = {};
        SetKeyboardState(state);
    }

    // Handles the thread's messages until `found` answers a window; null when it never does
    // (the limit only keeps a broken case from hanging the run).
    template <typename Find>
    static HWND pump_until(Find found) {
        for (int turn = 0; turn < 60000; ++turn) {
            if (HWND window = found()) {
                return window;
            }
            MSG message{};
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        }
        return nullptr;
    }

    HWND host() const { return static_cast<win32::HostWebView&>(m_window->web_view()).host(); }

    // A press of the user's, which a context menu answers: Shift down and up, as input of the
    // session (the pointer stays where it is, away from the menu).
    static void user_press() {
        INPUT inputs[2] = {};
        for (int i = 0; i < 2; ++i) {
            inputs[i].type = INPUT_KEYBOARD;
            inputs[i].ki.wVk = VK_SHIFT;
            inputs[i].ki.dwFlags = i == 1 ? KEYEVENTF_KEYUP : 0;
        }
        SendInput(2, inputs, sizeof(INPUT));
    }

    std::unique_ptr<Platform> m_platform;
    std::shared_ptr<Win32Window> m_window;
    std::vector<Chosen> m_chosen;
};

TEST_F(Win32MenuTest, TheBarSitsInTheFrameAndTheWebViewKeepsCoveringTheClientArea) {
    const PhysicalSize before = m_window->inner_size();
    const PhysicalSize outer = m_window->outer_size();
    auto menu = node(MenuKind::Menu, "bar");
    auto file = node(MenuKind::Submenu, "file", "&File");
    file->insert_child(0, node(MenuKind::MenuItem, "open", "&Open"));
    menu->insert_child(0, file);
    m_window->set_menu(menu, recorder());
    ASSERT_EQ(GetMenu(hwnd()), bar());
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(GetMenuItemCount(bar()), 1);
    const PhysicalSize after = m_window->inner_size();
    EXPECT_EQ(m_window->outer_size(), outer);
    EXPECT_EQ(after.width, before.width);
    EXPECT_LT(after.height, before.height);
    EXPECT_EQ(m_window->web_view().size(), after);
    EXPECT_EQ(m_window->menu(), menu);

    m_window->set_menu(nullptr, recorder());
    EXPECT_EQ(GetMenu(hwnd()), nullptr);
    EXPECT_EQ(m_window->inner_size(), before);
    EXPECT_EQ(m_window->web_view().size(), before);
}

TEST_F(Win32MenuTest, ClicksReportTheItemAndFlipCheckItemsAndDisabledItemsStayQuiet) {
    auto menu = node(MenuKind::Menu, "bar");
    auto edit = node(MenuKind::Submenu, "edit", "Edit");
    auto plain = node(MenuKind::MenuItem, "plain", "Plain");
    auto check = node(MenuKind::Check, "check", "Check");
    auto off = node(MenuKind::MenuItem, "off", "Off");
    off->set_enabled(false);
    edit->insert_child(0, plain);
    edit->insert_child(1, check);
    edit->insert_child(2, off);
    menu->insert_child(0, edit);
    menu->insert_child(1, node(MenuKind::MenuItem, "top", "Top"));
    m_window->set_menu(menu, recorder());
    HMENU submenu = GetSubMenu(bar(), 0);
    ASSERT_NE(submenu, nullptr);
    const UINT check_command = menus().command_of(*check);
    EXPECT_FALSE(GetMenuState(submenu, check_command, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(submenu, menus().command_of(*off), MF_BYCOMMAND) & MF_GRAYED);

    run_steps({
        [&] {
            click(*plain);
            click(*check);
            click(*off);
            click(*menu->children()[1]);
        },
        [&] {
            // The check mark follows the node once the bar is rebuilt, after the change.
            ASSERT_EQ(m_chosen.size(), 3u);
            EXPECT_EQ(m_chosen[0].id, "plain");
            EXPECT_EQ(m_chosen[0].window, "menus");
            EXPECT_EQ(m_chosen[1].id, "check");
            EXPECT_EQ(m_chosen[2].id, "top");
            EXPECT_TRUE(check->checked());
            HMENU rebuilt = GetSubMenu(bar(), 0);
            EXPECT_TRUE(GetMenuState(rebuilt, menus().command_of(*check), MF_BYCOMMAND) &
                        MF_CHECKED);
            click(*check);
        },
        [&] {
            EXPECT_FALSE(check->checked());
            EXPECT_FALSE(
                GetMenuState(GetSubMenu(bar(), 0), menus().command_of(*check), MF_BYCOMMAND) &
                MF_CHECKED);
        },
    });
}

TEST_F(Win32MenuTest, AcceleratorsChooseWhileTheWebViewHasTheFocusAndFollowTheirItems) {
    auto menu = node(MenuKind::Menu, "bar");
    auto file = node(MenuKind::Submenu, "file", "File");
    auto save = node(MenuKind::MenuItem, "save", "&Save");
    save->set_accelerator(Accelerator{kModCtrl, "KeyS", "s", "Ctrl+S"});
    auto quiet = node(MenuKind::MenuItem, "quiet", "Quiet");
    quiet->set_accelerator(Accelerator{kModCtrl, "KeyQ", "q", "Ctrl+Q"});
    quiet->set_enabled(false);
    file->insert_child(0, save);
    file->insert_child(1, quiet);
    menu->insert_child(0, file);
    m_window->set_menu(menu, recorder());
    EXPECT_EQ(menu_string(GetSubMenu(bar(), 0), menus().command_of(*save)), L"&Save\tCtrl+S");
    SetFocus(host());

    run_steps({
        [&] { press_with_control('S'); },
        [&] {
            release_keys();
            ASSERT_EQ(m_chosen.size(), 1u);
            EXPECT_EQ(m_chosen[0].id, "save");
            press_with_control('Q');
        },
        [&] {
            release_keys();
            EXPECT_EQ(m_chosen.size(), 1u) << "a disabled item is not chosen by its keys";
            // A new accelerator takes over once the bar follows the change.
            save->set_accelerator(Accelerator{kModCtrl | kModShift, "KeyE", "e", "Shift+Ctrl+E"});
        },
        [&] {
            EXPECT_EQ(menu_string(GetSubMenu(bar(), 0), menus().command_of(*save)),
                      L"&Save\tCtrl+Shift+E");
            BYTE state[256] = {};
            state[VK_CONTROL] = 0x80;
            state[VK_SHIFT] = 0x80;
            SetKeyboardState(state);
            PostMessageW(host(), WM_KEYDOWN, 'E', 1);
        },
        [&] { press_with_control('S'); },
        [&] {
            release_keys();
            ASSERT_EQ(m_chosen.size(), 2u) << "Ctrl+S no longer chooses";
            EXPECT_EQ(m_chosen[1].id, "save");
        },
    });
}

TEST_F(Win32MenuTest, PredefinedItemsShowTheirTextsAndCarryOutTheirActions) {
    auto menu = node(MenuKind::Menu, "bar");
    auto window_menu = node(MenuKind::Submenu, "window", "Window");
    const PredefinedAction actions[] = {
        PredefinedAction::Copy,        PredefinedAction::Separator, PredefinedAction::Undo,
        PredefinedAction::Minimize,    PredefinedAction::Maximize,  PredefinedAction::Hide,
        PredefinedAction::CloseWindow, PredefinedAction::Quit,
    };
    std::vector<std::shared_ptr<MenuNode>> items;
    for (auto action : actions) {
        items.push_back(predefined(action, "p" + std::to_string(items.size())));
        window_menu->insert_child(items.size(), items.back());
    }
    menu->insert_child(0, window_menu);
    m_window->set_menu(menu, recorder());
    HMENU submenu = GetSubMenu(bar(), 0);
    EXPECT_EQ(menu_string(submenu, menus().command_of(*items[0])), L"&Copy");
    EXPECT_EQ(menu_string(submenu, menus().command_of(*items[2])), L"Undo");
    EXPECT_EQ(menu_string(submenu, menus().command_of(*items[3])), L"&Minimize");
    EXPECT_EQ(menu_string(submenu, menus().command_of(*items[4])), L"Ma&ximize");
    EXPECT_EQ(menu_string(submenu, menus().command_of(*items[5])), L"&Hide");
    EXPECT_EQ(menu_string(submenu, menus().command_of(*items[6])), L"Close");
    EXPECT_EQ(menu_string(submenu, menus().command_of(*items[7])), L"&Exit");
    // The separator is a line, not an item that can be chosen.
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoW(submenu, 1, TRUE, &info));
    EXPECT_TRUE(info.fType & MFT_SEPARATOR);
    EXPECT_EQ(menus().command_of(*items[1]), 0u);

    click(*items[2]);  // Undo: nothing
    EXPECT_TRUE(m_chosen.empty());
    click(*items[4]);
    EXPECT_TRUE(m_window->is_maximized());
    click(*items[3]);
    EXPECT_TRUE(m_window->is_minimized());
    click(*items[5]);
    EXPECT_FALSE(m_window->is_visible());
    // Closing the window and quitting are the application's: they are reported.
    click(*items[6]);
    click(*items[7]);
    ASSERT_EQ(m_chosen.size(), 2u);
    EXPECT_EQ(m_chosen[0].id, "p6");
    EXPECT_EQ(m_chosen[1].id, "p7");
}

TEST_F(Win32MenuTest, AboutShowsADialogOfItsOwnWhileTheLoopRuns) {
    auto menu = node(MenuKind::Menu, "bar");
    auto help = node(MenuKind::Submenu, "help", "Help");
    auto about = std::make_shared<MenuNode>(MenuKind::Predefined, "about");
    AboutMetadata metadata;
    metadata.name = "ZVK Veltrum \xF0\x9F\x98\x80";
    metadata.version = "4.0.0";
    metadata.authors = std::vector<std::string>{"A", "B"};
    about->set_predefined(PredefinedAction::About, metadata);
    about->set_text(commands::predefined_default_text(PredefinedAction::About));
    help->insert_child(0, about);
    menu->insert_child(0, help);
    m_window->set_menu(menu, recorder());
    const std::wstring title = *win32::wide("About " + *metadata.name);
    click(*about);
    EXPECT_TRUE(m_chosen.empty());
    // The dialog comes from a thread of its own and talks to its owner, this window: the
    // messages go on being handled while the test looks for it.
    // It is modal to the window: the window is disabled while it shows.
    HWND dialog = pump_until([&] {
        HWND found = FindWindowW(nullptr, title.c_str());
        return found != nullptr && !IsWindowEnabled(hwnd()) ? found : nullptr;
    });
    ASSERT_NE(dialog, nullptr) << "no window titled About ... disabling the window";
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(pump_until([&] { return IsWindow(dialog) ? nullptr : hwnd(); }));
    EXPECT_TRUE(IsWindowEnabled(hwnd()));
}

TEST_F(Win32MenuTest, ContextMenusOpenAtALogicalOrPhysicalPositionOrTheCursorAndReportTheChoice) {
    struct Case {
        std::optional<MenuPosition> at;
        POINT expected;  // physical pixels of the client area; none: at the cursor
    };
    const double scale = display_scale();
    const Case cases[] = {
        {MenuPosition{10, 20, false},
         {static_cast<LONG>(std::lround(10 * scale)), static_cast<LONG>(std::lround(20 * scale))}},
        {MenuPosition{30, 40, true}, {30, 40}},
        {std::nullopt, {}},
    };
    auto menu = node(MenuKind::Menu, "context");
    menu->insert_child(0, node(MenuKind::MenuItem, "first", "First"));
    menu->insert_child(1, node(MenuKind::MenuItem, "second", "Second"));
    std::vector<POINT> expected;
    std::vector<RECT> shown;
    std::vector<Task> steps;
    for (const auto& c : cases) {
        steps.push_back([&, c] {
            POINT where = c.expected;
            if (c.at) {
                ClientToScreen(hwnd(), &where);
            } else {
                GetCursorPos(&where);
            }
            expected.push_back(where);
            // The system counts input time in milliseconds: a press in the same millisecond
            // as the one that opened the last menu is that press to it.
            Sleep(20);
            user_press();
            auto refused = m_window->popup_menu(menu, c.at, recorder());
            EXPECT_FALSE(refused) << *refused;
            // One press answers one menu.
            auto again = m_window->popup_menu(menu, c.at, recorder());
            ASSERT_TRUE(again);
            EXPECT_NE(again->find("once per press"), std::string::npos) << *again;
        });
        // This step runs inside the menu's own loop.
        steps.push_back([&] {
            HWND popup = FindWindowW(L"#32768", nullptr);
            ASSERT_NE(popup, nullptr) << "the context menu is not open";
            RECT rect{};
            GetWindowRect(popup, &rect);
            shown.push_back(rect);
            PostMessageW(hwnd(), WM_KEYDOWN, VK_DOWN, 1);
            PostMessageW(hwnd(), WM_KEYDOWN, VK_RETURN, 1);
        });
        steps.push_back([] {});
    }
    run_steps(std::move(steps));
    ASSERT_EQ(shown.size(), std::size(cases));
    ASSERT_EQ(expected.size(), std::size(cases));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].left, expected[i].x) << i;
        EXPECT_EQ(shown[i].top, expected[i].y) << i;
    }
    ASSERT_EQ(m_chosen.size(), std::size(cases));
    for (const auto& chosen : m_chosen) {
        EXPECT_EQ(chosen.id, "first");
        EXPECT_EQ(chosen.window, "menus");
    }
}

TEST_F(Win32MenuTest, AContextMenuIsRefusedWhileAnotherWindowIsActive) {
    auto menu = node(MenuKind::Menu, "context");
    menu->insert_child(0, node(MenuKind::MenuItem, "first", "First"));
    WindowOptions options;
    options.label = "other";
    auto other = m_platform->create_window(options, {}, {});
    ASSERT_TRUE(other.window) << other.error;
    SetForegroundWindow(static_cast<Win32Window&>(*other.window).handle());
    user_press();
    auto inactive = m_window->popup_menu(menu, MenuPosition{1, 1, true}, recorder());
    ASSERT_TRUE(inactive);
    EXPECT_EQ(*inactive, "menu error: a context menu opens only while its window is active");
    other.window->destroy();
}

TEST_F(Win32MenuTest, TextsOfEveryPlaneShowAndANulEndsTheShownText) {
    const std::string every_plane =
        "a \xC3\xA6 \xE4\xB8\xAD \xF0\x9F\x98\x80 \xF0\xA0\x80\x80 \xF3\xA0\x80\x81 "
        "\xF4\x8F\xBF\xBD";
    auto menu = node(MenuKind::Menu, "bar");
    auto planes = node(MenuKind::MenuItem, "planes", every_plane);
    auto nul = node(MenuKind::MenuItem, "nul", std::string("be\0fore", 7));
    auto tab = node(MenuKind::MenuItem, "tab", "a\tb");
    menu->insert_child(0, planes);
    menu->insert_child(1, nul);
    menu->insert_child(2, tab);
    m_window->set_menu(menu, recorder());
    EXPECT_EQ(menu_string(bar(), menus().command_of(*planes)), *win32::wide(every_plane));
    EXPECT_EQ(menu_string(bar(), menus().command_of(*nul)), L"be");
    EXPECT_EQ(menu_string(bar(), menus().command_of(*tab)), L"a b");
    EXPECT_EQ(nul->text(), std::string("be\0fore", 7)) << "the node keeps its text";
}

TEST_F(Win32MenuTest, AMenuPastTheBoundsShowsWhatFitsAndNeverCrashes) {
    // Built past the menu group's refusals, as a change after showing could.
    auto menu = node(MenuKind::Menu, "bar");
    auto many = node(MenuKind::Submenu, "many", "Many");
    for (int i = 0; i < 10000; ++i) {
        many->insert_child(static_cast<std::size_t>(i),
                           node(MenuKind::MenuItem, std::to_string(i), "x"));
    }
    menu->insert_child(0, many);
    auto deep = node(MenuKind::Submenu, "deep", "Deep");
    menu->insert_child(1, deep);
    auto level = deep;
    for (int i = 0; i < 200; ++i) {
        auto inner = node(MenuKind::Submenu, "d" + std::to_string(i), "d");
        level->insert_child(0, inner);
        level = inner;
    }
    m_window->set_menu(menu, recorder());
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(GetMenuItemCount(bar()), 2);
    const int shown_many = GetMenuItemCount(GetSubMenu(bar(), 0));
    EXPECT_GT(shown_many, 0);
    EXPECT_LE(static_cast<std::size_t>(shown_many), kMaxShownMenuItems);
    std::size_t depth = 1;
    for (HMENU at = GetSubMenu(bar(), 1); at != nullptr && GetMenuItemCount(at) > 0;
         at = GetSubMenu(at, 0)) {
        ++depth;
    }
    EXPECT_LE(depth, kMaxMenuDepth);
}

TEST_F(Win32MenuTest, IconsAreBitmapsOfTheSmallIconSizeWithPremultipliedAlpha) {
    auto menu = node(MenuKind::Menu, "bar");
    auto icon = node(MenuKind::Icon, "icon", "Icon");
    // One pixel: red at half opacity.
    icon->set_icon(MenuIcon(MenuImage{1, 1, {255, 0, 0, 128}}));
    auto named = node(MenuKind::Icon, "named", "Named");
    named->set_icon(MenuIcon(std::string("Folder")));
    menu->insert_child(0, icon);
    menu->insert_child(1, named);
    m_window->set_menu(menu, recorder());
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP;
    ASSERT_TRUE(GetMenuItemInfoW(bar(), menus().command_of(*icon), FALSE, &info));
    ASSERT_NE(info.hbmpItem, nullptr);
    DIBSECTION section{};
    ASSERT_EQ(GetObjectW(info.hbmpItem, sizeof section, &section),
              static_cast<int>(sizeof section));
    const int side = static_cast<int>(std::lround(16 * display_scale()));
    EXPECT_EQ(section.dsBm.bmWidth, side);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
    const auto* pixel = static_cast<const uint32_t*>(section.dsBm.bmBits);
    EXPECT_EQ(pixel[0], 0x80800000u);  // alpha 128, red 255 * 128 / 255
    // A name of another desktop's icons shows no picture on Windows.
    info.hbmpItem = nullptr;
    ASSERT_TRUE(GetMenuItemInfoW(bar(), menus().command_of(*named), FALSE, &info));
    EXPECT_EQ(info.hbmpItem, nullptr);
}

}  // namespace
}  // namespace veltrum::platform
