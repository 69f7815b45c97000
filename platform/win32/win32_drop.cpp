/*
 * Registers one OLE drop target on a host window and its child windows and turns the drag calls
 * into FileDrag reports with client coordinates. DragEnter reads the paths and notes whether there
 * are any; DragOver, DragLeave and Drop rely on that note, so a drag without files is refused and
 * goes unreported. The set of taken windows ties registration together: the take functions fill it
 * and skip what it holds, and stop() empties it and silences later reports.
 */
#include "platform/win32/win32_drop.h"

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
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) {
        return paths;
    }
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
        // The medium's handle is the HDROP itself; DragQueryFileW locks it.
        auto drop = static_cast<HDROP>(medium.hGlobal);
        // This index asks for the number of files instead of a path.
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        paths.reserve(count);
        for (UINT i = 0; i < count; ++i) {
            const UINT length = DragQueryFileW(drop, i, nullptr, 0);
            if (length == 0) {
                continue;
            }
            // The length leaves out the terminating null, which the call writes too: a path of 12
            // characters needs a buffer of 13 and is then cut back to 12. A path whose second call
            // answers another length is skipped.
            std::wstring path(static_cast<std::size_t>(length) + 1, L'\0');
            if (DragQueryFileW(drop, i, path.data(), length + 1) == length) {
                path.resize(length);
                paths.push_back(narrow(path));
            }
        }
    }
    ReleaseStgMedium(&medium);
    return paths;
}

FileDropTarget::FileDropTarget(HWND host, Report report)
    : ComObject(IID_IDropTarget), m_host(host), m_report(std::move(report)) {
    // Drag and drop needs OLE on this (the main) thread; the loop made it a single-threaded
    // apartment already, and OLE counts its initialisations.
    m_ole = SUCCEEDED(OleInitialize(nullptr));
}

FileDropTarget::~FileDropTarget() {
    if (m_ole) {
        OleUninitialize();
    }
}

// An empty answer means success, and also that there was nothing to do because the host is already
// taken or stop() has run.
std::string FileDropTarget::take_host() {
    if (m_host == nullptr || m_taken.count(m_host) != 0) {
        return {};
    }
    const HRESULT registered = RegisterDragDrop(m_host, this);
    if (FAILED(registered)) {
        return "failed to register the drop target: " +
               system_message(static_cast<unsigned long>(registered));
    }
    m_taken.insert(m_host);
    return {};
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
                // A window holds one drop target at a time, so registering fails until the old one
                // is revoked. If it still fails, the window stays out of the set and the next run
                // tries it again.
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
    // The engine may have destroyed some of these windows already, hence the IsWindow test. Each
    // registration holds a reference to this target that revoking releases, so the caller must
    // hold its own reference during the call.
    for (HWND window : std::exchange(m_taken, {})) {
        if (IsWindow(window)) {
            RevokeDragDrop(window);
        }
    }
    m_host = nullptr;
    m_report = nullptr;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragEnter(IDataObject* data, DWORD, POINTL point,
                                                    DWORD* effect) {
    if (effect == nullptr) {
        return E_INVALIDARG;
    }
    auto paths = dropped_paths(data);
    // Kept for DragOver, which is given no data object to look into.
    m_files = !paths.empty();
    *effect = m_files ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    if (m_files) {
        report(FileDrag::Kind::Enter, std::move(paths), &point);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragOver(DWORD, POINTL point, DWORD* effect) {
    if (effect == nullptr) {
        return E_INVALIDARG;
    }
    *effect = m_files ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    if (m_files) {
        report(FileDrag::Kind::Over, {}, &point);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragLeave() {
    // Reports a leave only after an enter that was reported, and clears the note for the next
    // drag.
    if (std::exchange(m_files, false)) {
        report(FileDrag::Kind::Leave, {}, nullptr);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::Drop(IDataObject* data, DWORD, POINTL point,
                                               DWORD* effect) {
    if (effect == nullptr) {
        return E_INVALIDARG;
    }
    auto paths = dropped_paths(data);
    // The exchange stands first so that the note is cleared even when the drop yields no paths.
    const bool files = std::exchange(m_files, false) && !paths.empty();
    *effect = files ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    if (files) {
        report(FileDrag::Kind::Drop, std::move(paths), &point);
    }
    return S_OK;
}

void FileDropTarget::report(FileDrag::Kind kind, std::vector<std::string> paths,
                            const POINTL* point) {
    if (!m_report || m_host == nullptr) {
        return;
    }
    FileDrag drag;
    drag.kind = kind;
    drag.paths = std::move(paths);
    if (point != nullptr) {
        // OLE gives screen pixels; the page wants them from the web view's top-left corner.
        POINT client{point->x, point->y};
        // With the client area's corner at screen (200, 100), a drop at (250, 130) is reported as
        // (50, 30).
        ScreenToClient(m_host, &client);
        drag.x = client.x;
        drag.y = client.y;
    }
    // The report may end the web view and this target with it: it lives until the call ends.
    // The handler is copied first, as stop() may clear it while it runs.
    AddRef();
    const Report handler = m_report;
    handler(drag);
    Release();
}

}  // namespace veltrum::platform::win32
