/*
 * Turns OLE drag and drop over the web engine's child windows into FileDrag reports for the owner.
 * take_over_children replaces the drop target of the host's child windows with this object, and
 * OLE then calls DragEnter, DragOver, and DragLeave or Drop. These share m_files, which is set on
 * entry from what dropped_paths finds and cleared by a leave or a drop. Drags with files go on to
 * report, which converts the point and runs the handler, until stop clears both host and handler.
 */
#include "platform/win32/webview2_drop.h"

#include <ole2.h>
#include <shellapi.h>

#include <utility>

#include "platform/win32/win32_text.h"

namespace veltrum::platform::win32 {

std::vector<std::string> dropped_paths(IDataObject* data) {
    std::vector<std::string> paths;
    if (data == nullptr) {
        return paths;
    }
    // TYMED_HGLOBAL is the one medium asked for, so hGlobal is the member of the union to read
    // after a success.
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) {
        return paths;
    }
    if (auto* drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // Without a buffer the call gives the length without the terminating null. A path of
            // 10 characters gets a buffer of 11, and the copy must return 10 again or the entry is
            // skipped.
            const UINT length = DragQueryFileW(drop, i, nullptr, 0);
            std::wstring path(length + 1, L'\0');
            if (DragQueryFileW(drop, i, path.data(), length + 1) == length) {
                path.resize(length);
                paths.push_back(narrow(path));
            }
        }
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return paths;
}

FileDropTarget::FileDropTarget(HWND host, Report report)
    : ComObject(IID_IDropTarget), m_host(host), m_report(std::move(report)) {
    // Drop targets need OLE on this thread; the loop made it a single-threaded apartment.
    OleInitialize(nullptr);
}

void FileDropTarget::take_over_children() {
    if (m_host == nullptr) {
        return;
    }
    EnumChildWindows(
        m_host,
        [](HWND child, LPARAM self) -> BOOL {
            auto* target = reinterpret_cast<FileDropTarget*>(self);
            if (target->m_taken.count(child) == 0) {
                // A window can have one drop target, so RegisterDragDrop fails while the engine's
                // own is still there. A window that could not be registered stays out of m_taken
                // and is tried again on the next run.
                RevokeDragDrop(child);
                if (SUCCEEDED(RegisterDragDrop(child, target))) {
                    target->m_taken.insert(child);
                }
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(this));
}

void FileDropTarget::stop() {
    // OLE holds a reference to this object for each registered window, and each revoke drops one.
    // The caller needs a reference of its own, because members are still written after the loop.
    for (HWND child : std::exchange(m_taken, {})) {
        if (IsWindow(child)) {
            RevokeDragDrop(child);
        }
    }
    m_host = nullptr;
    m_report = nullptr;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragEnter(IDataObject* data, DWORD, POINTL point,
                                                    DWORD* effect) {
    auto paths = dropped_paths(data);
    m_files = !paths.empty();
    if (m_files) {
        report(FileDrag::Kind::Enter, std::move(paths), point);
    }
    if (effect != nullptr) {
        *effect = m_files ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragOver(DWORD, POINTL point, DWORD* effect) {
    if (m_files) {
        report(FileDrag::Kind::Over, {}, point);
    }
    if (effect != nullptr) {
        *effect = m_files ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragLeave() {
    if (std::exchange(m_files, false)) {
        report(FileDrag::Kind::Leave, {}, POINTL{0, 0});
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::Drop(IDataObject* data, DWORD, POINTL point,
                                               DWORD* effect) {
    auto paths = dropped_paths(data);
    const bool files = std::exchange(m_files, false) && !paths.empty();
    if (files) {
        report(FileDrag::Kind::Drop, std::move(paths), point);
    }
    // A drop of files is always reported to the source as done.
    if (effect != nullptr) {
        *effect = files ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    return S_OK;
}

void FileDropTarget::report(FileDrag::Kind kind, std::vector<std::string> paths, POINTL point) {
    if (!m_report || m_host == nullptr) {
        return;
    }
    // OLE gives screen coordinates. With the client area's corner at (100, 200), the point (150,
    // 260) becomes (50, 60). DragLeave has no point and passes (0, 0), so the position of a Leave
    // means nothing.
    POINT client{point.x, point.y};
    ScreenToClient(m_host, &client);
    FileDrag drag;
    drag.kind = kind;
    drag.paths = std::move(paths);
    drag.x = client.x;
    drag.y = client.y;
    // The report may end the web view and this target with it; it lives until the call ends.
    // The handler is copied first: stop() may clear it while it runs.
    AddRef();
    Report handler = m_report;
    handler(drag);
    Release();
}

}  // namespace veltrum::platform::win32
