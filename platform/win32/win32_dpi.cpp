/*
 * Sets the process's DPI awareness and reads DPI values through system functions looked up by name
 * at run time, so a system without one of them moves on to the next choice instead of failing to
 * start the program. A window's DPI comes from the window itself, then from its nearest monitor,
 * then from the screen's device context, and at last is 96.
 */
#include "platform/win32/win32_dpi.h"

#include <mutex>

namespace veltrum::platform::win32 {
namespace {

// A library loaded here is never freed, so the returned pointer stays valid and callers may keep
// it in a static. Null means that the library or the function is missing.
template <typename Function>
Function find(const wchar_t* module, const char* name) {
    HMODULE library = GetModuleHandleW(module);
    if (library == nullptr) {
        library = LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    if (library == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// shcore's PROCESS_PER_MONITOR_DPI_AWARE and MDT_EFFECTIVE_DPI, without its header.
constexpr int kProcessPerMonitorDpiAware = 2;
constexpr int kEffectiveDpi = 0;

}  // namespace

void make_process_dpi_aware() {
    static std::once_flag once;
    std::call_once(once, [] {
        using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
        using SetAwareness = HRESULT(WINAPI*)(int);
        using SetAware = BOOL(WINAPI*)();
        // Finding this function settles the choice: the older calls below are not tried even if
        // both contexts are refused.
        if (auto set_context = find<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
            if (!set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
                set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
            }
            return;
        }
        if (auto set_awareness = find<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
            set_awareness(kProcessPerMonitorDpiAware);
            return;
        }
        if (auto set_aware = find<SetAware>(L"user32.dll", "SetProcessDPIAware")) {
            set_aware();
        }
    });
}

UINT window_dpi(HWND window) {
    using GetDpiForWindow = UINT(WINAPI*)(HWND);
    // Looked up on the first call only; a null result is kept too.
    static const auto get_dpi = find<GetDpiForWindow>(L"user32.dll", "GetDpiForWindow");
    const UINT dpi = get_dpi != nullptr && window != nullptr ? get_dpi(window) : 0;
    if (dpi != 0) {
        return dpi;
    }
    return monitor_dpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

UINT monitor_dpi(HMONITOR monitor) {
    using GetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto get_dpi = find<GetDpiForMonitor>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0;
    UINT y = 0;
    if (get_dpi != nullptr && monitor != nullptr &&
        SUCCEEDED(get_dpi(monitor, kEffectiveDpi, &x, &y)) && x != 0) {
        return x;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

}  // namespace veltrum::platform::win32
