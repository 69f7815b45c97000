// File drops on the Win32 backend's windows under Wine: the drop target that the web view's
// host registers is driven through its IDropTarget methods with a data object of files made
// here, as OLE drives it during a drag. A drag through DoDragDrop is not run: Wine runs its
// modal loop against the X pointer and buttons, which a test cannot move in step with it.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_drop.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window.h"
#include "tests/win32/fake_drag_data.h"

namespace veltrum::platform {
namespace {

using win32::HostWebView;
using win32::fakes::files_drag;
using win32::fakes::text_drag;

class Win32DropTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = win32::create_platform(create_system(), win32::WebEngine::None);
        ASSERT_TRUE(started.platform) << started.error;
        m_platform = std::move(started.platform);
    }

    CreatedWindow make(bool drag_drop) {
        WindowOptions options;
        options.label = "drops";
        WebViewOptions web_view;
        web_view.label = "drops";
        web_view.drag_drop = drag_drop;
        web_view.handlers.file_drag = [this](const FileDrag& drag) { m_drags.push_back(drag); };
        return m_platform->create_window(options, std::move(web_view), {});
    }

    static HostWebView& host_of(Window& window) {
        return static_cast<HostWebView&>(window.web_view());
    }

    // A point of the host window's client area in screen pixels.
    static POINTL screen_point(HWND host, LONG x, LONG y) {
        POINT point{x, y};
        ClientToScreen(host, &point);
        return {point.x, point.y};
    }

    std::unique_ptr<Platform> m_platform;
    std::vector<FileDrag> m_drags;
};

TEST_F(Win32DropTest, FilesDraggedOnTheWebViewAreReportedAsEnterOverAndDropWithTheirPaths) {
    auto created = make(true);
    ASSERT_TRUE(created.window) << created.error;
    HostWebView& web_view = host_of(*created.window);
    IDropTarget* target = web_view.drop_target();
    ASSERT_NE(target, nullptr);
    // The host's drop target is the one OLE knows: another cannot be registered over it.
    EXPECT_EQ(RegisterDragDrop(web_view.host(), target), DRAGDROP_E_ALREADYREGISTERED);

    const std::vector<std::string> paths = {
        "C:\\a folder\\with \"spaces\".txt",
        "Z:\\\xC3\xA6\xE4\xB8\xAD\xF0\x9F\x98\x80\\\xF4\x8F\xBF\xBD.bin",
    };
    std::vector<std::wstring> wide_paths;
    for (const auto& path : paths) {
        wide_paths.push_back(*win32::wide(path));
    }
    auto files = files_drag(wide_paths);
    EXPECT_EQ(win32::dropped_paths(files.get()), paths);

    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(
        target->DragEnter(files.get(), MK_LBUTTON, screen_point(web_view.host(), 5, 6), &effect),
        S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(target->DragOver(MK_LBUTTON, screen_point(web_view.host(), 7, 8), &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(target->Drop(files.get(), 0, screen_point(web_view.host(), 9, 10), &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));

    ASSERT_EQ(m_drags.size(), 3u);
    EXPECT_EQ(m_drags[0].kind, FileDrag::Kind::Enter);
    EXPECT_EQ(m_drags[0].paths, paths);
    EXPECT_EQ(m_drags[0].x, 5);
    EXPECT_EQ(m_drags[0].y, 6);
    EXPECT_EQ(m_drags[1].kind, FileDrag::Kind::Over);
    EXPECT_TRUE(m_drags[1].paths.empty());
    EXPECT_EQ(m_drags[1].x, 7);
    EXPECT_EQ(m_drags[1].y, 8);
    EXPECT_EQ(m_drags[2].kind, FileDrag::Kind::Drop);
    EXPECT_EQ(m_drags[2].paths, paths);
    EXPECT_EQ(m_drags[2].x, 9);
    EXPECT_EQ(m_drags[2].y, 10);

    // A drag that leaves instead.
    m_drags.clear();
    effect = DROPEFFECT_COPY;
    target->DragEnter(files.get(), MK_LBUTTON, screen_point(web_view.host(), 1, 1), &effect);
    target->DragLeave();
    ASSERT_EQ(m_drags.size(), 2u);
    EXPECT_EQ(m_drags[1].kind, FileDrag::Kind::Leave);
    EXPECT_TRUE(m_drags[1].paths.empty());
}

TEST_F(Win32DropTest, DragsOfAnythingButFilesAreRefusedAndNotReported) {
    auto created = make(true);
    ASSERT_TRUE(created.window) << created.error;
    IDropTarget* target = host_of(*created.window).drop_target();
    ASSERT_NE(target, nullptr);
    for (bool files : {false, true}) {
        // Text, and a list of files that is empty.
        auto data = files ? files_drag({}) : text_drag();
        DWORD effect = DROPEFFECT_COPY;
        EXPECT_EQ(target->DragEnter(data.get(), MK_LBUTTON, {0, 0}, &effect), S_OK);
        EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
        effect = DROPEFFECT_COPY;
        EXPECT_EQ(target->DragOver(MK_LBUTTON, {0, 0}, &effect), S_OK);
        EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
        effect = DROPEFFECT_COPY;
        EXPECT_EQ(target->Drop(data.get(), 0, {0, 0}, &effect), S_OK);
        EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
        target->DragLeave();
    }
    EXPECT_TRUE(m_drags.empty());
    EXPECT_EQ(target->DragEnter(nullptr, 0, {0, 0}, nullptr), E_INVALIDARG);
}

TEST_F(Win32DropTest, AWindowWithoutDragAndDropTakesNoDropsAndAGoneWindowLetsGoOfItsTarget) {
    auto plain = make(false);
    ASSERT_TRUE(plain.window) << plain.error;
    EXPECT_EQ(host_of(*plain.window).drop_target(), nullptr);

    auto created = make(true);
    ASSERT_TRUE(created.window) << created.error;
    HostWebView& web_view = host_of(*created.window);
    ASSERT_NE(web_view.drop_target(), nullptr);
    created.window->destroy();
    EXPECT_EQ(web_view.drop_target(), nullptr);
}

}  // namespace
}  // namespace veltrum::platform
