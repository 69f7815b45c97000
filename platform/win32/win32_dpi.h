#pragma once

#include <windows.h>

namespace veltrum::platform::win32 {

// Makes the process DPI aware, once: per-monitor aware version 2; if that fails, per-monitor
// aware; without SetProcessDpiAwarenessContext, shcore's per-monitor setting; without that,
// system aware. Each call is looked up at run time, since older systems lack them.
void make_process_dpi_aware();

// The DPI of a window and of a monitor, 96 when the system cannot tell.
UINT window_dpi(HWND window);
UINT monitor_dpi(HMONITOR monitor);

inline double scale_of(UINT dpi) {
    return static_cast<double>(dpi) / 96.0;
}

}  // namespace veltrum::platform::win32
