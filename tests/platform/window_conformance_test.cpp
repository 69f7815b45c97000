// What every backend's windows, monitors and event loop do alike, on a real display: run by
// tests/platform/run_suite.sh on Xvfb and openbox (GTK), and under Wine by
// tests/win32/client_test.sh (Win32), each at scale 1 and 2 and on two monitors side by side.
// The display's screens are 1280 × 800 logical pixels at VELTRUM_TEST_SCALE, and
// VELTRUM_TEST_MONITORS of them (1 or 2).
//
// Windows are asked for and then looked at once the system has acted (pump_until): a Win32
// window has its size when it is made, a GTK one once the window manager has mapped it.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/fatal.h"
#include "commands/window_records.h"
#include "platform/platform.h"
#include "tests/platform/display.h"
#include "tests/platform/pump.h"

namespace veltrum::platform {
namespace {

using testing::at_scale;
using testing::display_monitors;
using testing::display_scale;
using testing::pump_until;

class WindowConformanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = testing::platform_for_tests();
        ASSERT_TRUE(started.platform) << started.error;
        m_platform = std::move(started.platform);
    }

    void TearDown() override {
        for (auto& window : m_windows) {
            window->destroy();
        }
        m_windows.clear();
        pump_until([] { return true; });
    }

    // A window made from `options`, with handlers that count close requests and the end.
    CreatedWindow make(WindowOptions options) {
        if (options.label.empty()) {
            options.label = "test" + std::to_string(++m_made);
        }
        WebViewOptions web_view;
        web_view.label = options.label;
        WindowHandlers handlers;
        handlers.close_requested = [this] {
            ++m_close_requests;
            return m_allow_close;
        };
        handlers.destroyed = [this] { ++m_destroyed; };
        auto created = m_platform->create_window(options, std::move(web_view), std::move(handlers));
        if (created.window) {
            m_windows.push_back(created.window);
        }
        return created;
    }

    // Waits until the window is on screen with a client area of `size`.
    static bool shown_at(Window& window, PhysicalSize size) {
        return pump_until([&] { return window.is_visible() && window.inner_size() == size; });
    }

    // Waits until the window has a client area of some size.
    static bool shown(Window& window) {
        return pump_until([&] {
            const PhysicalSize size = window.inner_size();
            return window.is_visible() && size.width > 0 && size.height > 0;
        });
    }

    std::unique_ptr<Platform> m_platform;
    std::vector<std::shared_ptr<Window>> m_windows;
    int m_made = 0;
    bool m_allow_close = true;
    int m_close_requests = 0;
    int m_destroyed = 0;
};

TEST_F(WindowConformanceTest, TheClientAreaIsTheLogicalSizeTimesTheScale) {
    struct Case {
        double width, height;  // logical
    };
    for (const Case c : {Case{800, 600}, Case{640, 480}, Case{300, 200}, Case{1001, 333}}) {
        WindowOptions options;
        options.width = c.width;
        options.height = c.height;
        auto created = make(options);
        ASSERT_TRUE(created.window) << created.error;
        Window& window = *created.window;
        const PhysicalSize expected{at_scale(c.width), at_scale(c.height)};
        ASSERT_TRUE(shown_at(window, expected))
            << c.width << "x" << c.height << ": " << window.inner_size().width << "x"
            << window.inner_size().height;
        EXPECT_EQ(window.scale_factor(), display_scale());
        EXPECT_TRUE(pump_until([&] { return window.web_view().size() == expected; }));
        // The frame and its title bar are the window manager's, which may add them a moment
        // later.
        EXPECT_TRUE(pump_until([&] {
            return window.outer_size().width >= expected.width &&
                   window.outer_size().height > expected.height;
        }));
        const PhysicalSize outer = window.outer_size();
        EXPECT_GE(outer.width, expected.width);
        EXPECT_GE(outer.height, expected.height);
        EXPECT_GE(window.inner_position().x, window.outer_position().x);
        EXPECT_GE(window.inner_position().y, window.outer_position().y);
        window.destroy();
        EXPECT_FALSE(window.alive());
        EXPECT_EQ(window.inner_size(), (PhysicalSize{}));
    }
}

// Sizes no system can show, and positions far outside every screen: a window within the
// system's bounds, never a crash.
TEST_F(WindowConformanceTest, SizesAndPositionsOutOfEveryRangeGiveAWindowWithinTheBounds) {
    const double huge = 2147483648.0;  // 2^31
    const double not_a_number = std::numeric_limits<double>::quiet_NaN();
    for (const double side : {0.0, huge, -5.0, -huge, not_a_number}) {
        WindowOptions options;
        options.width = side;
        options.height = side;
        options.min_width = side;
        options.max_height = side;
        options.x = side;
        options.y = -side;
        auto created = make(options);
        ASSERT_TRUE(created.window) << created.error;
        Window& window = *created.window;
        EXPECT_TRUE(pump_until([&] { return window.is_visible(); })) << side;
        const PhysicalSize inner = window.inner_size();
        EXPECT_LE(inner.width, static_cast<uint32_t>(kLargestWindowSide)) << side;
        EXPECT_LE(inner.height, static_cast<uint32_t>(kLargestWindowSide)) << side;
        window.destroy();
    }
}

TEST_F(WindowConformanceTest, TitlesKeepEveryPlaneAndAnyLengthAndTextThatIsNoTextIsRefused) {
    // Latin, Greek-Latin ligature, CJK, an emoji, a plane 2 ideograph, a plane 14 tag, the last
    // private-use code point of plane 16.
    const std::string every_plane =
        "a \xC3\xA6 \xE4\xB8\xAD \xF0\x9F\x98\x80 \xF0\xA0\x80\x80 \xF3\xA0\x80\x81 "
        "\xF4\x8F\xBF\xBD";
    const std::string long_title(std::size_t{1} << 16, 'x');
    const std::string mebibyte(std::size_t{1} << 20, 'y');
    for (const std::string* title : {&every_plane, &long_title, &mebibyte}) {
        WindowOptions options;
        options.title = *title;
        auto created = make(options);
        ASSERT_TRUE(created.window) << created.error;
        Window& window = *created.window;
        ASSERT_TRUE(shown(window));
        EXPECT_EQ(window.title(), *title);
        window.set_title(every_plane);
        EXPECT_EQ(window.title(), every_plane);
        window.set_title(mebibyte);
        EXPECT_EQ(window.title(), mebibyte);
        // A NUL would cut the title, and bytes that are no UTF-8 are no text: the title stays.
        for (const std::string& bad : {std::string("cut\0here", 8), std::string("\xFF\xFE")}) {
            window.set_title(bad);
            EXPECT_EQ(window.title(), mebibyte);
        }
        EXPECT_TRUE(window.alive());
        window.destroy();
    }
    for (const std::string& bad : {std::string("cut\0here", 8), std::string("\xFF\xFE"),
                                   std::string("\xED\xA0\x80")}) {  // an encoded surrogate
        WindowOptions options;
        options.title = bad;
        auto refused = make(options);
        EXPECT_FALSE(refused.window);
        EXPECT_EQ(refused.error, "the window title is not valid text (a NUL or invalid UTF-8)");
    }
}

TEST_F(WindowConformanceTest, ACloseRequestCanBeHeldAndThenReleased) {
    auto created = make({});
    ASSERT_TRUE(created.window);
    Window& window = *created.window;
    ASSERT_TRUE(shown(window));
    m_allow_close = false;
    window.close();
    ASSERT_TRUE(pump_until([&] { return m_close_requests == 1; }));
    EXPECT_TRUE(window.alive());
    EXPECT_EQ(m_destroyed, 0);
    m_allow_close = true;
    window.close();
    ASSERT_TRUE(pump_until([&] { return m_destroyed == 1; }));
    EXPECT_EQ(m_close_requests, 2);
    EXPECT_FALSE(window.alive());
    EXPECT_FALSE(window.web_view().alive());
}

TEST_F(WindowConformanceTest, StateFlagsFollowTheOptionsAndMaximizeToggles) {
    WindowOptions fixed;
    fixed.resizable = false;
    fixed.minimizable = false;
    fixed.maximizable = false;
    fixed.closable = false;
    auto created = make(fixed);
    ASSERT_TRUE(created.window);
    Window& window = *created.window;
    ASSERT_TRUE(shown(window));
    EXPECT_TRUE(window.is_decorated());
    EXPECT_TRUE(window.is_enabled());
    EXPECT_FALSE(window.is_resizable());
    EXPECT_FALSE(window.is_maximizable());
    EXPECT_FALSE(window.is_minimizable());
    EXPECT_FALSE(window.is_closable());
    EXPECT_FALSE(window.is_fullscreen());
    window.destroy();

    auto plain = make({});
    ASSERT_TRUE(plain.window);
    Window& other = *plain.window;
    ASSERT_TRUE(shown(other));
    EXPECT_TRUE(other.is_resizable());
    EXPECT_TRUE(other.is_maximizable());
    EXPECT_TRUE(other.is_minimizable());
    EXPECT_TRUE(other.is_closable());
    EXPECT_FALSE(other.is_maximized());
    other.maximize();
    EXPECT_TRUE(pump_until([&] { return other.is_maximized(); }));
    other.unmaximize();
    EXPECT_TRUE(pump_until([&] {
        return !other.is_maximized() &&
               other.inner_size() == PhysicalSize{at_scale(800), at_scale(600)};
    }));
}

TEST_F(WindowConformanceTest, TheMonitorsAreTheScreensAndAWindowAcrossTwoBelongsToTheLarger) {
    const int count = display_monitors();
    auto monitors = m_platform->monitors();
    ASSERT_EQ(monitors.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto& monitor = monitors[static_cast<std::size_t>(i)];
        EXPECT_EQ(monitor.position,
                  (PhysicalPosition{static_cast<int32_t>(at_scale(1280)) * i, 0}));
        EXPECT_EQ(monitor.size, (PhysicalSize{at_scale(1280), at_scale(800)}));
        EXPECT_EQ(monitor.scale_factor, display_scale());
    }
    if (count == 2 && monitors[0].name && monitors[1].name) {
        EXPECT_NE(*monitors[0].name, *monitors[1].name);
    }

    // Placed across the first monitor's right edge, the window keeps its size and its place,
    // and belongs to the monitor holding the larger part of it: the second. (On one monitor,
    // where a window manager may pull a window back onto the screen, it is placed inside.)
    const double left = count == 2 ? 1000 : 100;
    WindowOptions across;
    across.x = left;
    across.y = 100;
    auto created = make(across);
    ASSERT_TRUE(created.window);
    Window& window = *created.window;
    const PhysicalPosition place{static_cast<int32_t>(at_scale(left)),
                                 static_cast<int32_t>(at_scale(100))};
    ASSERT_TRUE(pump_until([&] {
        return window.is_visible() &&
               window.inner_size() == PhysicalSize{at_scale(800), at_scale(600)} &&
               window.outer_position() == place;
    })) << window.outer_position().x
        << "," << window.outer_position().y;
    const Monitor* current =
        commands::monitor_of_area(monitors, window.outer_position(), window.outer_size());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->position.x, count == 2 ? static_cast<int32_t>(at_scale(1280)) : 0);

    auto cursor = m_platform->cursor_position();
    ASSERT_TRUE(cursor.position) << cursor.error;
    EXPECT_GE(cursor.position->x, 0);
    EXPECT_LT(cursor.position->x, at_scale(1280) * count);
}

TEST_F(WindowConformanceTest, TasksPostedFromAnyThreadRunOnTheMainThreadInOrder) {
    EventLoop& loop = m_platform->loop();
    std::vector<int> order;
    std::atomic<bool> all_on_main{true};
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            loop.post([&, i] {
                order.push_back(i);
                all_on_main = all_on_main && loop.is_main_thread();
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

TEST_F(WindowConformanceTest, AnExceptionInATaskEndsTheProgramWithTheFatalLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            app::install_terminate_handler();
            m_platform->loop().run([] { throw std::runtime_error("boom in a task"); });
        },
        ::testing::ExitedWithCode(101), "^unrecoverable error: boom in a task\n$");
}

}  // namespace
}  // namespace veltrum::platform
