// The data object that a drag from another program carries, for the tests of the Win32 drop
// targets: a list of files (CF_HDROP, as Explorer offers it) or a text (CF_UNICODETEXT), which
// no file drop target takes.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/com_object.h"
#include "platform/win32/com_ptr.h"

namespace veltrum::platform::win32::fakes {

class FakeDragData final : public ComObject<IDataObject> {
public:
    FakeDragData(std::vector<std::wstring> paths, bool files)
        : ComObject(IID_IDataObject), m_paths(std::move(paths)), m_files(files) {}

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) {
            return DV_E_FORMATETC;
        }
        std::wstring text = L"hello";
        if (m_files) {
            text.clear();
            for (const auto& path : m_paths) {
                text += path;
                text += L'\0';
            }
        }
        // The list ends with an empty name: two NULs for an empty list, which the system reads
        // past its first NUL. (A text ends with one.)
        text += L'\0';
        const std::size_t header = m_files ? sizeof(DROPFILES) : 0;
        const std::size_t size = header + text.size() * sizeof(wchar_t) + sizeof(wchar_t);
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        auto* bytes = static_cast<char*>(GlobalLock(memory));
        if (m_files) {
            auto* files = reinterpret_cast<DROPFILES*>(bytes);
            files->pFiles = sizeof(DROPFILES);
            files->fWide = TRUE;
        }
        std::memcpy(bytes + header, text.data(), text.size() * sizeof(wchar_t));
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        const CLIPFORMAT offered = m_files ? CF_HDROP : CF_UNICODETEXT;
        return format != nullptr && format->cfFormat == offered && (format->tymed & TYMED_HGLOBAL)
                   ? S_OK
                   : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    std::vector<std::wstring> m_paths;
    bool m_files;
};

// A drag of the files `paths`.
inline ComPtr<IDataObject> files_drag(std::vector<std::wstring> paths) {
    return ComPtr<IDataObject>::adopt(new FakeDragData(std::move(paths), true));
}

// A drag of a text.
inline ComPtr<IDataObject> text_drag() {
    return ComPtr<IDataObject>::adopt(new FakeDragData({}, false));
}

}  // namespace veltrum::platform::win32::fakes
