#pragma once

// Files dragged onto the web engine from other programs. The engine's own drop target is
// revoked on each of its child windows and this one registered instead, so a dropped file
// never opens in the page, the page gets no HTML drag events for it, and the owner hears of
// the drag (enter, over, drop, leave) with the files' paths.

#include <windows.h>

#include <oleidl.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/web_view.h"
#include "platform/win32/com_object.h"

namespace veltrum::platform::win32 {

// The local paths of the files that `data` carries (CF_HDROP); empty for anything else.
std::vector<std::string> dropped_paths(IDataObject* data);

class FileDropTarget final : public ComObject<IDropTarget> {
public:
    using Report = std::function<void(const FileDrag&)>;

    // Positions are reported relative to `host`'s client area.
    FileDropTarget(HWND host, Report report);

    // Takes over the drops of every child window of the host not taken yet. The engine makes
    // its windows as it goes, so this runs again after each load.
    void take_over_children();
    // Gives the windows back and reports nothing more.
    void stop();

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point,
                                        DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point,
                                   DWORD* effect) override;

private:
    void report(FileDrag::Kind kind, std::vector<std::string> paths, POINTL point);

    HWND m_host;
    Report m_report;
    std::set<HWND> m_taken;
    bool m_files = false;  // the drag under way carries files
};

}  // namespace veltrum::platform::win32
