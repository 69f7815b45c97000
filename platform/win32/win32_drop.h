#pragma once

// Files dragged onto a web view from other programs, taken by an OLE drop target on the web
// view's host window and reported as FileDrag notifications. The page gets no HTML drag events
// for them, and a drop is always reported to the source as a copy.

#include <windows.h>

#include <oleidl.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/web_view.h"

namespace veltrum::platform::win32 {

// The local paths of the files a data object offers as CF_HDROP, in its order; nothing when
// it offers none.
std::vector<std::string> dropped_paths(IDataObject* data);

// COM objects go through Release, never through a pointer to their interface: the interfaces
// have no virtual destructor by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FileDropTarget final : public IDropTarget {
public:
    using Report = std::function<void(const FileDrag&)>;

    // Registers a drop target on `host` that reports to `report` (main thread). Null when the
    // system refuses (the window then takes no drops); the error is in `error`.
    static FileDropTarget* attach(HWND host, Report report, std::string& error);
    // Unregisters it from its window (before the window goes) and lets go of it.
    void detach();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDropTarget
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point,
                                        DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point,
                                   DWORD* effect) override;

private:
    FileDropTarget(HWND host, Report report) : m_host(host), m_report(std::move(report)) {}
    ~FileDropTarget() = default;

    void position(POINTL point);
    void send(FileDrag::Kind kind);

    std::atomic<ULONG> m_references{1};
    HWND m_host;
    Report m_report;
    bool m_registered = false;
    // The drag in progress, when it carries files.
    bool m_active = false;
    std::vector<std::string> m_paths;
    int32_t m_x = 0;
    int32_t m_y = 0;
};
#pragma GCC diagnostic pop

}  // namespace veltrum::platform::win32
