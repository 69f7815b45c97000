// The Win32 backend's windows, monitors and event loop, on a real (X) display under Wine:
// tests/win32/client_test.sh sets the system's DPI to 96 times VELTRUM_TEST_SCALE (1 or 2),
// starts Xvfb with a screen of 1280 × 800 logical pixels and openbox, then runs this program.
// With VELTRUM_TEST_MONITORS=2 the display is two such monitors side by side instead.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/fatal.h"
#include "commands/window_records.h"
#include "platform/platform.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_window.h"

namespace veltrum::platform {
namespace {

// The scale the display runs at, as the runner set it.
double display_scale() {
    const char* scale = std::getenv("VELTRUM_TEST_SCALE");
    return scale != nullptr && std::string(scale) == "2" ? 2.0 : 1.0;
}

// How many monitors the runner's display has, side by side: 1 or 2.
int display_monitors() {
    const char* count = std::getenv("VELTRUM_TEST_MONITORS");
    return count != nullptr && std::string(count) == "2" ? 2 : 1;
}

uint32_t at_scale(double logical) {
    return static_cast<uint32_t>(std::lround(logical * display_scale()));
}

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

TEST_F(Win32WindowTest, TheClientAreaIsTheLogicalSizeTimesTheScaleWhateverTheSize) {
    struct Case {
        double width, height;  // logical
    };
    const Case cases[] = {{800, 600}, {300.4, 200.6}, {640, 480}};
    for (const auto& c : cases) {
        WindowOptions options;
        options.width = c.width;
        options.height = c.height;
        auto created = make(options);
        ASSERT_TRUE(created.window) << created.error;
        Window& window = *created.window;
        EXPECT_EQ(window.scale_factor(), display_scale());
        const uint32_t expected_width = at_scale(c.width);
        const uint32_t expected_height = at_scale(c.height);
        EXPECT_EQ(window.inner_size(), (PhysicalSize{expected_width, expected_height}));
        EXPECT_EQ(window.web_view().size(), window.inner_size());
        EXPECT_EQ(window.web_view().position(), (PhysicalPosition{0, 0}));
        const PhysicalSize outer = window.outer_size();
        EXPECT_GE(outer.width, expected_width);
        EXPECT_GE(outer.height, expected_height);
        const PhysicalPosition inner_at = window.inner_position();
        const PhysicalPosition outer_at = window.outer_position();
        EXPECT_GE(inner_at.x, outer_at.x);
        EXPECT_GE(inner_at.y, outer_at.y);
        window.destroy();
        EXPECT_FALSE(window.alive());
        EXPECT_EQ(window.inner_size(), (PhysicalSize{}));
    }
    // Zero, negative and 2^31 give a window within the system's bounds, never a crash.
    for (const double side : {0.0, 2147483648.0, -5.0}) {
        WindowOptions options;
        options.width = side;
        options.height = side;
        auto created = make(options);
        ASSERT_TRUE(created.window) << created.error;
        const PhysicalSize inner = created.window->inner_size();
        EXPECT_LE(inner.width, 32767u) << side;
        EXPECT_LE(inner.height, 32767u) << side;
        created.window->destroy();
    }
}

TEST_F(Win32WindowTest, TitlesKeepEveryPlaneAndAnyLengthAndATitleWithANulIsRefusedClearly) {
    const std::string every_plane =
        "a \xC3\xA6 \xE4\xB8\xAD \xF0\x9F\x98\x80 \xF0\xA0\x80\x80 \xF3\xA0\x80\x81 "
        "\xF4\x8F\xBF\xBD";
    const std::string huge(std::size_t{1} << 16, 'x');
    for (const std::string& title : {every_plane, huge}) {
        WindowOptions options;
        options.title = title;
        auto created = make(options);
        ASSERT_TRUE(created.window) << created.error;
        EXPECT_EQ(created.window->title(), title);
        created.window->set_title(every_plane);
        EXPECT_EQ(created.window->title(), every_plane);
        // A NUL would cut the title: the title stays as it was.
        created.window->set_title(std::string("cut\0here", 8));
        EXPECT_EQ(created.window->title(), every_plane);
        created.window->destroy();
    }
    {
        auto created = make({});
        ASSERT_TRUE(created.window);
        const std::string mib(std::size_t{1} << 20, 'y');
        created.window->set_title(mib);
        EXPECT_TRUE(created.window->alive());
        EXPECT_EQ(created.window->title().size(), mib.size());
        created.window->destroy();
        WindowOptions options;
        options.title = mib;
        auto made = make(options);
        ASSERT_TRUE(made.window) << made.error;
        EXPECT_EQ(made.window->title().size(), mib.size());
        made.window->destroy();
    }
    WindowOptions options;
    options.title = std::string("cut\0here", 8);
    auto refused = make(options);
    EXPECT_FALSE(refused.window);
    EXPECT_NE(refused.error.find("title"), std::string::npos) << refused.error;
    options.title = "\xFF\xFE";
    EXPECT_FALSE(make(options).window);
}

TEST_F(Win32WindowTest, ACloseRequestCanBeHeldAndThenReleased) {
    auto created = make({});
    ASSERT_TRUE(created.window);
    Window& window = *created.window;
    m_allow_close = false;
    window.close();
    EXPECT_EQ(m_close_requests, 1);
    EXPECT_TRUE(window.alive());
    EXPECT_EQ(m_destroyed, 0);
    m_allow_close = true;
    window.close();
    EXPECT_EQ(m_close_requests, 2);
    EXPECT_FALSE(window.alive());
    EXPECT_FALSE(window.web_view().alive());
    EXPECT_EQ(m_destroyed, 1);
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

TEST_F(Win32WindowTest, StateFlagsFollowTheOptionsAndMaximizeToggles) {
    WindowOptions fixed;
    fixed.resizable = false;
    fixed.minimizable = false;
    fixed.closable = false;
    auto created = make(fixed);
    ASSERT_TRUE(created.window);
    Window& window = *created.window;
    EXPECT_TRUE(window.is_visible());
    EXPECT_TRUE(window.is_decorated());
    EXPECT_TRUE(window.is_enabled());
    EXPECT_FALSE(window.is_resizable());
    EXPECT_FALSE(window.is_maximizable());
    EXPECT_FALSE(window.is_minimizable());
    EXPECT_FALSE(window.is_closable());
    EXPECT_FALSE(window.is_fullscreen());
    window.destroy();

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
    EXPECT_TRUE(plain.window->is_resizable());
    EXPECT_TRUE(plain.window->is_maximizable());
    EXPECT_TRUE(plain.window->is_closable());
    EXPECT_FALSE(plain.window->is_maximized());
    plain.window->maximize();
    EXPECT_TRUE(plain.window->is_maximized());
    plain.window->unmaximize();
    EXPECT_FALSE(plain.window->is_maximized());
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
TEST_F(Win32WindowTest, TheMonitorsAreTheScreensWithTheirNamesAndTheCursorIsOnOne) {
    const int count = display_monitors();
    auto monitors = m_platform->monitors();
    ASSERT_EQ(monitors.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto& monitor = monitors[static_cast<std::size_t>(i)];
        EXPECT_EQ(monitor.position,
                  (PhysicalPosition{static_cast<int32_t>(at_scale(1280)) * i, 0}));
        EXPECT_EQ(monitor.size, (PhysicalSize{at_scale(1280), at_scale(800)}));
        ASSERT_TRUE(monitor.name);
        EXPECT_EQ(monitor.name->rfind("\\\\.\\DISPLAY", 0), 0u) << *monitor.name;
        EXPECT_EQ(monitor.scale_factor, display_scale());
    }
    if (count == 2) {
        EXPECT_NE(monitors[0].name, monitors[1].name);
    }

    // A window placed across the first monitor's right edge keeps its size and its place, and
    // belongs to the monitor holding the larger part of it: the second, where there is one.
    WindowOptions across;
    across.x = 1000;
    across.y = 100;
    auto created = make(across);
    ASSERT_TRUE(created.window);
    EXPECT_EQ(created.window->inner_size(), (PhysicalSize{at_scale(800), at_scale(600)}));
    EXPECT_EQ(created.window->outer_position(),
              (PhysicalPosition{static_cast<int32_t>(at_scale(1000)),
                                static_cast<int32_t>(at_scale(100))}));
    const Monitor* current = commands::monitor_of_area(monitors, created.window->outer_position(),
                                                       created.window->outer_size());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->position.x, count == 2 ? static_cast<int32_t>(at_scale(1280)) : 0);
    created.window->destroy();

    auto cursor = m_platform->cursor_position();
    ASSERT_TRUE(cursor.position) << cursor.error;
    EXPECT_GE(cursor.position->x, 0);
    EXPECT_LT(cursor.position->x, at_scale(1280) * count);
}

TEST_F(Win32WindowTest, TasksPostedFromAnyThreadRunOnTheLoopsThreadInOrder) {
    EventLoop& loop = m_platform->loop();
    const DWORD main_thread = GetCurrentThreadId();
    std::vector<int> order;
    std::atomic<bool> all_on_main{true};
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            loop.post([&, i] {
                order.push_back(i);
                all_on_main = all_on_main && GetCurrentThreadId() == main_thread;
            });
        }
        loop.post([&] { loop.quit(7); });
    });
    const int code = loop.run([] {});
    poster.join();
    EXPECT_EQ(code, 7);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
    EXPECT_TRUE(all_on_main);
    // After the loop has ended, posting is harmless and runs nothing.
    loop.post([] { throw std::runtime_error("ran after the end"); });
}

TEST_F(Win32WindowTest, TheQuitMessageEndsTheLoopWithItsCode) {
    EventLoop& loop = m_platform->loop();
    EXPECT_EQ(loop.run([] { PostQuitMessage(0); }), 0);
}

TEST_F(Win32WindowTest, AnExceptionInATaskEndsTheProgramWithTheFatalLine) {
    EXPECT_EXIT(
        {
            app::install_terminate_handler();
            m_platform->loop().run([] { throw std::runtime_error("boom in a task"); });
        },
        ::testing::ExitedWithCode(101), "^unrecoverable error: boom in a task\n$");
}

}  // namespace
}  // namespace veltrum::platform
