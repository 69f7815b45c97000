// The window's icon (Windows build only; run on Xvfb under Wine with the window suite): a window
// made with an icon shows it as its small and its large icon. The client's own window shows the
// application's default icon this way; with the web engine in place the client cannot keep its
// window open under Wine, which has no WebView2 runtime, so the window is checked here.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_window.h"

namespace veltrum::platform {
namespace {

// The size of `icon` in pixels, or 0 by 0 when it is none.
SIZE icon_size(HICON icon) {
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info)) {
        return {0, 0};
    }
    BITMAP bitmap{};
    GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor != nullptr) {
        DeleteObject(info.hbmColor);
    }
    DeleteObject(info.hbmMask);
    return {bitmap.bmWidth, bitmap.bmHeight};
}

TEST(Win32WindowIcon, AWindowMadeWithAnIconShowsItAsItsSmallAndItsLargeIcon) {
    auto started = win32::create_platform(create_system(), win32::WebEngine::None);
    ASSERT_TRUE(started.platform) << started.error;
    WindowOptions options;
    options.label = "icon";
    options.title = "icon";
    RgbaImage icon;
    icon.width = 32;
    icon.height = 32;
    icon.pixels.assign(std::size_t{32} * 32 * 4, std::uint8_t{0xC0});
    options.icon = icon;
    WebViewOptions web_view;
    web_view.label = "icon";
    auto created = started.platform->create_window(options, std::move(web_view), {});
    ASSERT_TRUE(created.window) << created.error;
    HWND window = static_cast<win32::Win32Window&>(*created.window).handle();

    const auto small = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
    const auto large = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    const SIZE small_size = icon_size(small);
    const SIZE large_size = icon_size(large);
    EXPECT_EQ(small_size.cx, GetSystemMetrics(SM_CXSMICON));
    EXPECT_EQ(small_size.cy, GetSystemMetrics(SM_CYSMICON));
    EXPECT_EQ(large_size.cx, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(large_size.cy, GetSystemMetrics(SM_CYICON));
    created.window->destroy();
}

}  // namespace
}  // namespace veltrum::platform
