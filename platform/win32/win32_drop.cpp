#include "platform/win32/win32_drop.h"

#include <ole2.h>
#include <shellapi.h>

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
        auto drop = static_cast<HDROP>(medium.hGlobal);
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        paths.reserve(count);
        for (UINT i = 0; i < count; ++i) {
            const UINT length = DragQueryFileW(drop, i, nullptr, 0);
            if (length == 0) {
                continue;
            }
            std::wstring path(static_cast<std::size_t>(length) + 1, L'\0');
            const UINT copied = DragQueryFileW(drop, i, path.data(), length + 1);
            path.resize(copied);
            if (!path.empty()) {
                paths.push_back(narrow(path));
            }
        }
    }
    ReleaseStgMedium(&medium);
    return paths;
}

FileDropTarget* FileDropTarget::attach(HWND host, Report report, std::string& error) {
    // Drag and drop needs OLE on this (the main) thread; the loop has made it an apartment
    // thread already, and OLE counts its initialisations.
    const HRESULT ole = OleInitialize(nullptr);
    if (FAILED(ole)) {
        error = "failed to initialise OLE: " + system_message(static_cast<unsigned long>(ole));
        return nullptr;
    }
    auto* target = new FileDropTarget(host, std::move(report));
    const HRESULT registered = RegisterDragDrop(host, target);
    if (FAILED(registered)) {
        error = "failed to register the drop target: " +
                system_message(static_cast<unsigned long>(registered));
        target->Release();
        OleUninitialize();
        return nullptr;
    }
    target->m_registered = true;
    return target;
}

void FileDropTarget::detach() {
    if (m_registered) {
        m_registered = false;
        RevokeDragDrop(m_host);
        OleUninitialize();
    }
    m_report = nullptr;
    m_host = nullptr;
    Release();
}

HRESULT STDMETHODCALLTYPE FileDropTarget::QueryInterface(REFIID id, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE FileDropTarget::AddRef() {
    return ++m_references;
}

ULONG STDMETHODCALLTYPE FileDropTarget::Release() {
    const ULONG left = --m_references;
    if (left == 0) {
        delete this;
    }
    return left;
}

void FileDropTarget::position(POINTL point) {
    // OLE gives screen pixels; the page wants them from the web view's top-left corner.
    POINT client{point.x, point.y};
    if (m_host != nullptr) {
        ScreenToClient(m_host, &client);
    }
    m_x = client.x;
    m_y = client.y;
}

void FileDropTarget::send(FileDrag::Kind kind) {
    if (!m_report) {
        return;
    }
    FileDrag drag;
    drag.kind = kind;
    if (kind == FileDrag::Kind::Enter || kind == FileDrag::Kind::Drop) {
        drag.paths = m_paths;
    }
    if (kind != FileDrag::Kind::Leave) {
        drag.x = m_x;
        drag.y = m_y;
    }
    // The handler may let go of the web view, and with it of this target: keep it meanwhile.
    AddRef();
    const Report report = m_report;
    report(drag);
    Release();
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragEnter(IDataObject* data, DWORD, POINTL point,
                                                    DWORD* effect) {
    if (effect == nullptr) {
        return E_INVALIDARG;
    }
    m_paths = dropped_paths(data);
    // Only drags that carry files are ours; anything else is refused here.
    m_active = !m_paths.empty();
    if (!m_active) {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    position(point);
    *effect = DROPEFFECT_COPY;
    send(FileDrag::Kind::Enter);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragOver(DWORD, POINTL point, DWORD* effect) {
    if (effect == nullptr) {
        return E_INVALIDARG;
    }
    if (!m_active) {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    position(point);
    *effect = DROPEFFECT_COPY;
    send(FileDrag::Kind::Over);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragLeave() {
    if (m_active) {
        m_active = false;
        send(FileDrag::Kind::Leave);
    }
    m_paths.clear();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::Drop(IDataObject* data, DWORD, POINTL point,
                                               DWORD* effect) {
    if (effect == nullptr) {
        return E_INVALIDARG;
    }
    (void)data;  // the files were read when the drag entered
    if (!m_active) {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    position(point);
    *effect = DROPEFFECT_COPY;
    m_active = false;
    send(FileDrag::Kind::Drop);
    m_paths.clear();
    return S_OK;
}

}  // namespace veltrum::platform::win32
