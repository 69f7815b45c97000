// What only the Win32 backend's windows, monitors and event loop do (the messages they answer,
// their styles), on a real (X) display under Wine; what every backend does alike is in
// tests/platform/window_conformance_test.cpp. tests/win32/client_test.sh sets the system's DPI to
// 96 times VELTRUM_TEST_SCALE (1 or 2), starts Xvfb with a screen of 1280 × 800 logical pixels and
// openbox, then runs this program. With VELTRUM_TEST_MONITORS=2 the display is two such monitors
// side by side instead.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_window.h"
#include "tests/platform/display.h"

namespace veltrum::platform {
namespace {

using testing::at_scale;
using testing::display_monitors;
using testing::display_scale;

class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Windows without the web engine: Wine has no WebView2 runtime.
        auto started = win32::create_platform(create_system(), win32::WebEngine::None);
        ASSERT_TRUE(started.platform) << started.error;
        m_platform = std::move(started.platform);
    }

    // A window made from `options` with handlers that record what they are told.
    CreatedWindow make(WindowOptions options) {
        if (options.label.empty()) {
            options.label = "test";
        }
        WebViewOptions web_view;
        web_view.label = options.label;
        WindowHandlers handlers;
        handlers.close_requested = [this] {
            ++m_close_requests;
            return m_allow_close;
        };
        handlers.destroyed = [this] { ++m_destroyed; };
        handlers.resized = [this](PhysicalSize size) { m_sizes.push_back(size); };
        handlers.moved = [this](PhysicalPosition position) { m_positions.push_back(position); };
        handlers.theme_changed = [this](Theme theme) { m_themes.push_back(theme); };
        handlers.focus_changed = [this](bool focused) { m_focus.push_back(focused); };
        handlers.scale_changed = [this](double scale, PhysicalSize inner) {
            m_scales.emplace_back(scale, inner);
        };
        return m_platform->create_window(options, std::move(web_view), std::move(handlers));
    }

    static HWND handle_of(Window& window) {
        return static_cast<win32::Win32Window&>(window).handle();
    }

    std::unique_ptr<Platform> m_platform;
    bool m_allow_close = true;
    int m_close_requests = 0;
    int m_destroyed = 0;
    std::vector<PhysicalSize> m_sizes;
    std::vector<PhysicalPosition> m_positions;
    std::vector<Theme> m_themes;
    std::vector<bool> m_focus;
    std::vector<std::pair<double, PhysicalSize>> m_scales;
};

// Physical pixels are the logical ones times the scale, rounded: a Win32 window takes any
// logical size. (The sizes that every backend shows alike are in window_conformance_test.cpp.)
TEST_F(Win32WindowTest, AFractionalLogicalSizeIsRoundedToPhysicalPixels) {
    WindowOptions options;
    options.width = 300.4;
    options.height = 200.6;
    auto created = make(options);
    ASSERT_TRUE(created.window) << created.error;
    EXPECT_EQ(created.window->inner_size(), (PhysicalSize{at_scale(300.4), at_scale(200.6)}));
    created.window->destroy();
}

TEST_F(Win32WindowTest, ResizesAndMovesAreReportedOnceEachWithTheNewValues) {
    auto created = make({});
    ASSERT_TRUE(created.window);
    Window& window = *created.window;
    HWND native = handle_of(window);
    ASSERT_NE(native, nullptr);
    RECT rect{};
    GetWindowRect(native, &rect);
    SetWindowPos(native, nullptr, rect.left + 40, rect.top + 30, rect.right - rect.left + 100,
                 rect.bottom - rect.top + 50, SWP_NOZORDER | SWP_NOACTIVATE);
    const PhysicalSize expected{at_scale(800) + 100, at_scale(600) + 50};
    ASSERT_EQ(m_sizes.size(), 1u);
    EXPECT_EQ(m_sizes.back(), expected);
    EXPECT_EQ(window.inner_size(), expected);
    EXPECT_EQ(window.web_view().size(), expected);
    ASSERT_EQ(m_positions.size(), 1u);
    EXPECT_EQ(m_positions.back(), (PhysicalPosition{rect.left + 40, rect.top + 30}));
    // The same rectangle again is no change.
    SetWindowPos(native, nullptr, rect.left + 40, rect.top + 30, rect.right - rect.left + 100,
                 rect.bottom - rect.top + 50, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(m_sizes.size(), 1u);
    EXPECT_EQ(m_positions.size(), 1u);
    window.destroy();
}

// What the system sends when the window is activated or the monitor's DPI changes, sent here
// by hand: Wine changes neither while a test runs.
TEST_F(Win32WindowTest, FocusAndScaleChangesAreReportedFromTheirMessages) {
    auto created = make({});
    ASSERT_TRUE(created.window);
    HWND native = handle_of(*created.window);
    const bool focused_at_start = created.window->is_focused();
    for (WPARAM state :
         {WPARAM{WA_ACTIVE}, WPARAM{WA_INACTIVE}, WPARAM{WA_INACTIVE}, WPARAM{WA_CLICKACTIVE}}) {
        SendMessageW(native, WM_ACTIVATE, state, 0);
    }
    const std::vector<bool> expected =
        focused_at_start ? std::vector<bool>{false, true} : std::vector<bool>{true, false, true};
    EXPECT_EQ(m_focus, expected);

    RECT rect{};
    GetWindowRect(native, &rect);
    RECT suggested{rect.left, rect.top, rect.left + 1000, rect.top + 700};
    SendMessageW(native, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    ASSERT_EQ(m_scales.size(), 1u);
    EXPECT_EQ(m_scales[0].first, 1.5);
    EXPECT_EQ(m_scales[0].second, created.window->inner_size());
    EXPECT_EQ(created.window->outer_size(), (PhysicalSize{1000, 700}));
    created.window->destroy();
}

// A window kept off the taskbar is owned by a hidden window and is no app window; any other
// window is both unowned and an app window.
TEST_F(Win32WindowTest, AWindowKeptOffTheTaskbarIsOwnedAndNoAppWindow) {
    WindowOptions skipped;
    skipped.skip_taskbar = true;
    auto no_button = make(skipped);
    ASSERT_TRUE(no_button.window);
    HWND native = handle_of(*no_button.window);
    EXPECT_NE(GetWindow(native, GW_OWNER), nullptr);
    EXPECT_FALSE(GetWindowLongPtrW(native, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_TRUE(no_button.window->is_visible());
    no_button.window->destroy();

    auto plain = make({});
    ASSERT_TRUE(plain.window);
    EXPECT_EQ(GetWindow(handle_of(*plain.window), GW_OWNER), nullptr);
    EXPECT_TRUE(GetWindowLongPtrW(handle_of(*plain.window), GWL_EXSTYLE) & WS_EX_APPWINDOW);
    plain.window->destroy();
}

TEST_F(Win32WindowTest, TheThemeFollowsTheAppModeUnlessTheWindowWasMadeWithOne) {
    const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    WindowOptions dark;
    dark.theme = Theme::Dark;
    auto fixed = make(dark);
    auto following = make({});
    ASSERT_TRUE(fixed.window && following.window);
    EXPECT_EQ(fixed.window->theme(), Theme::Dark);
    EXPECT_EQ(following.window->theme(), Theme::Light);

    const DWORD zero = 0;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &zero,
                              sizeof zero),
              ERROR_SUCCESS);
    // What the system sends every top-level window when the app mode changes.
    for (Window* window : {fixed.window.get(), following.window.get()}) {
        SendMessageW(handle_of(*window), WM_SETTINGCHANGE, 0,
                     reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    }
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
    EXPECT_EQ(following.window->theme(), Theme::Dark);
    EXPECT_EQ(fixed.window->theme(), Theme::Dark);
    EXPECT_EQ(m_themes, (std::vector<Theme>{Theme::Dark}));
    fixed.window->destroy();
    following.window->destroy();
}

// Xvfb gives Wine one monitor (its Xinerama heads all lie at 0, 0 and its RandR has one
// output); the runner's two-monitor display is Xephyr's Xinerama of two screens side by side.
TEST_F(Win32WindowTest, MonitorsAreNamedAsTheSystemNamesDisplays) {
    auto monitors = m_platform->monitors();
    ASSERT_EQ(monitors.size(), static_cast<std::size_t>(display_monitors()));
    for (const auto& monitor : monitors) {
        ASSERT_TRUE(monitor.name);
        EXPECT_EQ(monitor.name->rfind("\\\\.\\DISPLAY", 0), 0u) << *monitor.name;
    }
}

TEST_F(Win32WindowTest, TheQuitMessageEndsTheLoopWithItsCode) {
    EventLoop& loop = m_platform->loop();
    EXPECT_EQ(loop.run([] { PostQuitMessage(0); }), 0);
}

}  // namespace
}  // namespace veltrum::platform
