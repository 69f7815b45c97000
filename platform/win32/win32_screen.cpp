// Monitors and the system's app mode.
#include <windows.h>

#include "platform/win32/win32_dpi.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window.h"

namespace veltrum::platform::win32 {
namespace {

// EnumDisplayMonitors calls this once per monitor, with `data` carrying the address of the vector
// in all_monitors.
BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto& monitors = *reinterpret_cast<std::vector<Monitor>*>(data);
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) {
        // TRUE keeps the enumeration going, so a monitor that cannot be described is left out and
        // the others are still listed.
        return TRUE;
    }
    Monitor entry;
    if (info.szDevice[0] != L'\0') {
        entry.name = narrow(info.szDevice);
    }
    const RECT& area = info.rcMonitor;
    // Coordinates are those of the virtual desktop, so a monitor left of the primary one has a
    // negative `left`; with -1920 and a `right` of 0 the width is 1920.
    entry.position = {area.left, area.top};
    entry.size = {static_cast<uint32_t>(area.right - area.left),
                  static_cast<uint32_t>(area.bottom - area.top)};
    entry.scale_factor = scale_of(monitor_dpi(monitor));
    monitors.push_back(std::move(entry));
    return TRUE;
}

}  // namespace

std::vector<Monitor> all_monitors() {
    std::vector<Monitor> monitors;
    // The callback runs before this call returns, so the local vector's address stays valid
    // throughout.
    EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

// "Choose your app mode" of the system's colour settings; light where the value is missing
// (systems before it, and Wine).
Theme system_theme() {
    DWORD light = 1;
    DWORD size = sizeof light;
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    // Dark needs both a successful read and a stored 0.
    return status == ERROR_SUCCESS && light == 0 ? Theme::Dark : Theme::Light;
}

}  // namespace veltrum::platform::win32
