// Files dropped on the WebView2 engine (Windows build only; run under Wine): the drop target
// that replaces the engine's own reports drags of files from other programs with their paths
// and position, answers them as copies, and leaves every other drag unanswered. Driven with a
// fake of the data object a drag carries.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/com_ptr.h"
#include "platform/win32/win32_drop.h"
#include "tests/win32/fake_drag_data.h"

namespace veltrum::platform {
namespace {

using win32::ComPtr;
using win32::fakes::files_drag;
using win32::fakes::text_drag;

class WebView2DropTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A window of the system's own class stands in for the host; it needs no display.
        // Under Wine the first program of a session to need the desktop window starts it, and
        // a window made while another program is starting it fails without an error; asking
        // for the desktop first waits until it is there.
        ASSERT_NE(GetDesktopWindow(), nullptr);
        m_host = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(m_host, nullptr) << "error " << GetLastError();
        POINT origin{0, 0};
        ClientToScreen(m_host, &origin);
        m_origin = {origin.x, origin.y};
        m_target = ComPtr<win32::FileDropTarget>::adopt(new win32::FileDropTarget(
            m_host, [this](const FileDrag& drag) { m_drags.push_back(drag); }));
    }
    void TearDown() override {
        if (m_target) {
            m_target->stop();
        }
        DestroyWindow(m_host);
    }

    // A point `x`, `y` from the host's client origin, as the system gives it: on the screen.
    POINTL at(int32_t x, int32_t y) const { return {m_origin.x + x, m_origin.y + y}; }

    HWND m_host = nullptr;
    POINTL m_origin{};
    ComPtr<win32::FileDropTarget> m_target;
    std::vector<FileDrag> m_drags;
};

TEST_F(WebView2DropTest, AFileDragIsReportedWithItsPathsAndPositionsAndDroppedAsACopy) {
    auto data = files_drag({L"C:\\Users\\me\\a.txt", L"C:\\Daten\\\u00e6\u00f8.png"});
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    ASSERT_EQ(m_target->DragEnter(data.get(), MK_LBUTTON, at(10, 20), &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(m_target->DragOver(MK_LBUTTON, at(11, 22), &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    ASSERT_EQ(m_target->Drop(data.get(), 0, at(12, 24), &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));

    const std::vector<std::string> paths = {"C:\\Users\\me\\a.txt",
                                            "C:\\Daten\\\xC3\xA6\xC3\xB8.png"};
    ASSERT_EQ(m_drags.size(), 3U);
    EXPECT_EQ(m_drags[0].kind, FileDrag::Kind::Enter);
    EXPECT_EQ(m_drags[0].paths, paths);
    EXPECT_EQ(m_drags[0].x, 10);
    EXPECT_EQ(m_drags[0].y, 20);
    EXPECT_EQ(m_drags[1].kind, FileDrag::Kind::Over);
    EXPECT_TRUE(m_drags[1].paths.empty());
    EXPECT_EQ(m_drags[1].x, 11);
    EXPECT_EQ(m_drags[1].y, 22);
    EXPECT_EQ(m_drags[2].kind, FileDrag::Kind::Drop);
    EXPECT_EQ(m_drags[2].paths, paths);
    EXPECT_EQ(m_drags[2].x, 12);
    EXPECT_EQ(m_drags[2].y, 24);
}

TEST_F(WebView2DropTest, AFileDragThatLeavesIsReportedOnceAndOtherDragsNotAtAll) {
    auto files = files_drag({L"C:\\a.txt"});
    DWORD effect = DROPEFFECT_COPY;
    m_target->DragEnter(files.get(), 0, at(1, 1), &effect);
    m_target->DragLeave();
    m_target->DragLeave();
    ASSERT_EQ(m_drags.size(), 2U);
    EXPECT_EQ(m_drags[1].kind, FileDrag::Kind::Leave);

    // A drag of anything but files (text, or an element of the page) is neither reported nor
    // taken.
    m_drags.clear();
    auto other = text_drag();
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    m_target->DragEnter(other.get(), 0, at(1, 1), &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    effect = DROPEFFECT_COPY;
    m_target->DragOver(0, at(2, 2), &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    m_target->Drop(other.get(), 0, at(2, 2), &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    m_target->DragLeave();
    EXPECT_TRUE(m_drags.empty());
}

TEST_F(WebView2DropTest, AStoppedTargetReportsNothing) {
    m_target->stop();
    auto files = files_drag({L"C:\\a.txt"});
    DWORD effect = DROPEFFECT_COPY;
    m_target->DragEnter(files.get(), 0, at(1, 1), &effect);
    m_target->Drop(files.get(), 0, at(1, 1), &effect);
    EXPECT_TRUE(m_drags.empty());
}

}  // namespace
}  // namespace veltrum::platform
