#pragma once

// Files dragged onto a web view from other programs, taken by an OLE drop target and reported
// as FileDrag notifications: on the web view's host window, and, once a web engine fills the
// host, on each of the engine's child windows in place of the engine's own target. So a
// dropped file never opens in the page, the page gets no HTML drag events for it, and a drop
// of files is always reported to the source as a copy. Drags of anything but files are
// refused.

#include <windows.h>

#include <oleidl.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/web_view.h"
#include "platform/win32/com_object.h"

namespace veltrum::platform::win32 {

// The local paths of the files that `data` carries (CF_HDROP), in its order; empty for
// anything else.
std::vector<std::string> dropped_paths(IDataObject* data);

class FileDropTarget final : public ComObject<IDropTarget> {
public:
    using Report = std::function<void(const FileDrag&)>;

    // Positions are reported relative to `host`'s client area; reports go to `report` (main
    // thread). Made with one reference (ComPtr::adopt).
    FileDropTarget(HWND host, Report report);

    // Takes the drops of the host window itself. Answers the system's refusal (the window then
    // takes no files), or nothing.
    std::string take_host();
    // Takes over the drops of every child window of the host not taken yet, revoking the
    // engine's own target. The engine makes its windows as it goes, so this runs again after
    // each load.
    void take_over_children();
    // Gives every window back and reports nothing more. Before the host goes.
    void stop();

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point,
                                        DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point,
                                   DWORD* effect) override;

private:
    ~FileDropTarget() override;

    void report(FileDrag::Kind kind, std::vector<std::string> paths, const POINTL* point);

    HWND m_host;
    Report m_report;
    bool m_ole = false;  // OleInitialize succeeded and is owed its OleUninitialize
    std::set<HWND> m_taken;
    bool m_files = false;  // the drag under way carries files
};

}  // namespace veltrum::platform::win32
