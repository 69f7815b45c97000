/*
 * Creates and runs a native top-level window with a child host window that fills its client area
 * for web content. Win32Window::create builds both windows and applies the options, and afterwards
 * the system's messages arrive at procedure, which finds the object through the window's user data
 * and passes them to handle. From there changes go to the caller's handlers, with the last
 * reported size, position and focus kept so that repeats are dropped. Nothing is reported as such
 * a change until m_ready is set at the end of create. Once the native window is gone m_window is
 * null, and the queries and commands here turn into defaults or do nothing.
 */
#include "platform/win32/win32_window.h"

#include <dwmapi.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "platform/thread_check.h"
#include "platform/win32/win32_dpi.h"
#include "platform/win32/win32_drop.h"
#include "platform/win32/win32_icon.h"
#include "platform/win32/win32_menu.h"
#include "platform/win32/win32_text.h"

namespace veltrum::platform::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"Window Class";
constexpr wchar_t kHostClass[] = L"BRIDGE_WEBVIEW";
// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers lack.
constexpr DWORD kImmersiveDarkMode = 20;
// Logical units to physical pixels for one side: 400 at a scale of 1.5 passes 600 to window_side.
int physical(double logical, double scale) {
    return window_side(logical * scale);
}

// The host needs no behaviour of its own. This procedure also serves the hidden owner window,
// which uses the same class.
LRESULT CALLBACK host_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
}

// Each class is registered whenever a window is made; one already registered stays as it was.
void register_classes(WNDPROC window_procedure) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    // No class icon, cursor or background: the icon is set on the window, and the web view's
    // host covers the client area.
    window_class.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = kWindowClass;
    RegisterClassExW(&window_class);

    WNDCLASSEXW host_class{};
    host_class.cbSize = sizeof host_class;
    host_class.lpfnWndProc = host_procedure;
    host_class.hInstance = instance;
    host_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    host_class.lpszClassName = kHostClass;
    RegisterClassExW(&host_class);
}

// The maximize box needs a window that is decorated, resizable and maximizable, and the minimize
// box one that is decorated and minimizable. An undecorated window becomes a popup, yet can still
// get a sizing frame through `resizable`.
DWORD style_for(const WindowOptions& options) {
    DWORD style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    if (options.decorations) {
        style |= WS_CAPTION | WS_SYSMENU | WS_BORDER;
    } else {
        style |= WS_POPUP;
    }
    if (options.resizable) {
        style |= WS_THICKFRAME;
    }
    if (options.maximizable && options.resizable && options.decorations) {
        style |= WS_MAXIMIZEBOX;
    }
    if (options.minimizable && options.decorations) {
        style |= WS_MINIMIZEBOX;
    }
    return style;
}

DWORD extended_style_for(const WindowOptions& options) {
    // A window the taskbar skips has a hidden owner instead (see create); the taskbar lists a
    // top-level window that has no owner or asks for a button.
    DWORD style = options.skip_taskbar ? 0 : WS_EX_APPWINDOW;
    if (options.always_on_top) {
        style |= WS_EX_TOPMOST;
    }
    return style;
}

// The outer rectangle whose client area is `inner` at `dpi`.
SIZE outer_for(SIZE inner, DWORD style, DWORD extended_style, UINT dpi) {
    // The rectangle starts at the origin and grows outwards, so left and top turn negative: 800 by
    // 600 with borders of 8 and a top of 31 becomes {-8, -31, 808, 608}, an outer size of 816 by
    // 639.
    RECT rect{0, 0, inner.cx, inner.cy};
    using Adjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    // Looked up at run time because older systems lack the function; where it is missing or fails,
    // the variant without a DPI is used. FALSE means that no menu bar is counted in the height.
    static const auto adjust_for_dpi = reinterpret_cast<Adjust>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (adjust_for_dpi == nullptr || !adjust_for_dpi(&rect, style, FALSE, extended_style, dpi)) {
        AdjustWindowRectEx(&rect, style, FALSE, extended_style);
    }
    return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

// --- The web view's host ------------------------------------------------------------------------

void HostWebView::add_document_start_script(const std::string& source, std::function<void()> done) {
    VELTRUM_ASSERT_MAIN_THREAD();
    // Kept for the engine; with no engine nothing runs them, and the caller may add the next.
    m_scripts.push_back(source);
    if (done) {
        done();
    }
}

HostWebView::~HostWebView() {
    host_gone();
}

// Called when the parent gets WM_DESTROY and again from the destructor; clearing both pointers
// makes the second call harmless. The host window itself is not destroyed here, as the system
// destroys a child together with its parent.
void HostWebView::host_gone() {
    // The drop target goes before the window it is registered on.
    if (m_drop != nullptr) {
        m_drop->stop();
        m_drop->Release();
        m_drop = nullptr;
    }
    m_host = nullptr;
}

// A second call, or one after the host is gone, does nothing and still answers the empty string
// that means success.
std::string HostWebView::take_file_drops(std::function<void(const FileDrag&)> report) {
    if (m_host == nullptr || m_drop != nullptr) {
        return {};
    }
    auto* target = new FileDropTarget(m_host, std::move(report));
    std::string error = target->take_host();
    if (!error.empty()) {
        // The target was never stored, so the reference that `new` gave must be released here; on
        // success m_drop keeps it until host_gone.
        target->Release();
        return error;
    }
    m_drop = target;
    return {};
}

// The host covers the client area from its top left corner, so its position in the window is the
// origin.
PhysicalPosition HostWebView::position() const {
    return {0, 0};
}

PhysicalSize HostWebView::size() const {
    RECT rect{};
    if (m_host == nullptr || !GetClientRect(m_host, &rect)) {
        return {};
    }
    return {static_cast<uint32_t>(rect.right), static_cast<uint32_t>(rect.bottom)};
}

// --- The window -------------------------------------------------------------------------------

Win32Window::Win32Window(std::string label, WindowHandlers handlers,
                         std::optional<Theme> fixed_theme)
    : m_label(std::move(label)), m_handlers(std::move(handlers)), m_fixed_theme(fixed_theme) {}

// The window goes first, since it still uses the icons and is owned by m_owner; destroying the
// owner earlier would take the window with it.
Win32Window::~Win32Window() {
    if (m_window != nullptr) {
        // Detaching the object first makes procedure give the remaining messages to the system, so
        // no handler is called on an object that is being destroyed.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
    if (m_small_icon != nullptr) {
        DestroyIcon(m_small_icon);
    }
    if (m_large_icon != nullptr) {
        DestroyIcon(m_large_icon);
    }
    if (m_owner != nullptr) {
        DestroyWindow(m_owner);
    }
}

// Returns null with `error` filled when the title is refused or either the window or its host
// cannot be made. What was built by then is released by the destructor as the local pointer goes
// out of scope.
std::shared_ptr<Win32Window> Win32Window::create(const WindowOptions& options,
                                                 const WebViewOptions& web_view,
                                                 WindowHandlers handlers, std::string& error) {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (auto refused = window_title_error(options.title)) {
        error = *refused;
        return nullptr;
    }
    const auto title = wide(options.title);
    register_classes(&Win32Window::procedure);
    std::shared_ptr<Win32Window> window(
        new Win32Window(options.label, std::move(handlers), options.theme));
    // WM_GETMINMAXINFO reads these limits, so they are stored before the native window exists and
    // can ask for them.
    window->m_min_width = options.min_width;
    window->m_min_height = options.min_height;
    window->m_max_width = options.max_width;
    window->m_max_height = options.max_height;

    // The monitor the window will open on: the one at its configured position, else the
    // primary one (where the system's default position puts a first window).
    POINT anchor{0, 0};
    // The primary monitor's scale turns the configured position into pixels, and the monitor found
    // there then supplies the scale for the size. A point outside all monitors leads back to the
    // primary one.
    HMONITOR monitor = MonitorFromPoint(anchor, MONITOR_DEFAULTTOPRIMARY);
    double scale = scale_of(monitor_dpi(monitor));
    if (options.x && options.y) {
        anchor = {window_coordinate(*options.x * scale), window_coordinate(*options.y * scale)};
        monitor = MonitorFromPoint(anchor, MONITOR_DEFAULTTOPRIMARY);
        scale = scale_of(monitor_dpi(monitor));
    }
    const DWORD style = style_for(options);
    const DWORD extended_style = extended_style_for(options);
    const SIZE inner{physical(options.width, scale), physical(options.height, scale)};
    const SIZE outer = outer_for(inner, style, extended_style, monitor_dpi(monitor));
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    // Centring wins over a configured position, which then only selects the monitor. The work area
    // leaves out the taskbar: a width of 1920 and an outer width of 800 give an offset of (1920 -
    // 800) / 2 = 560.
    if (options.center) {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        GetMonitorInfoW(monitor, &info);
        const RECT& work = info.rcWork;
        x = work.left + (work.right - work.left - outer.cx) / 2;
        y = work.top + (work.bottom - work.top - outer.cy) / 2;
    } else if (options.x && options.y) {
        x = anchor.x;
        y = anchor.y;
    }

    // The title is set once the window exists: Wine's X11 driver cannot make a window whose
    // title is very long (a MiB) at creation, yet takes the same title afterwards.
    if (options.skip_taskbar) {
        window->m_owner = CreateWindowExW(0, kHostClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                          nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    // The object's address travels as the creation parameter and is picked up at WM_NCCREATE, so
    // m_window is set before this call returns.
    HWND native =
        CreateWindowExW(extended_style, kWindowClass, L"", style, x, y, outer.cx, outer.cy,
                        window->m_owner, nullptr, GetModuleHandleW(nullptr), window.get());
    if (native == nullptr) {
        error = "failed to create the window: " + system_message(GetLastError());
        return nullptr;
    }
    SetWindowTextW(native, title->c_str());
    // The size was computed for the monitor we expected; the window may have opened on another.
    const UINT dpi = window_dpi(native);
    // Both the client size and the frame depend on the DPI, so the outer size is computed afresh,
    // while the position stays where the system put the window.
    if (dpi != monitor_dpi(monitor)) {
        const double actual = scale_of(dpi);
        const SIZE resized =
            outer_for({physical(options.width, actual), physical(options.height, actual)}, style,
                      extended_style, dpi);
        SetWindowPos(native, nullptr, 0, 0, resized.cx, resized.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    RECT client{};
    GetClientRect(native, &client);
    HWND host = CreateWindowExW(
        0, kHostClass, L"", WS_CHILD | WS_CLIPCHILDREN | (options.visible ? WS_VISIBLE : 0), 0, 0,
        client.right, client.bottom, native, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (host == nullptr) {
        error = "failed to create the web view's host window: " + system_message(GetLastError());
        return nullptr;  // the destructor destroys the window
    }
    auto bare_host = std::make_shared<HostWebView>(web_view.label, host);
    if (web_view.drag_drop) {
        // Without a drop target the window still works; it only takes no files. An engine
        // attached later takes drops on its own windows, which cover the host.
        bare_host->take_file_drops(web_view.handlers.file_drag);
    }
    // Until this point cover_client_area returns early, so size messages that arrive during
    // creation find no host to fit.
    window->m_web_view = std::move(bare_host);

    if (options.icon) {
        // The window only refers to the icons; the object owns them and destroys them after the
        // window. If make_icon gives null, that icon is simply not set.
        window->m_small_icon = make_icon(*options.icon, GetSystemMetrics(SM_CXSMICON));
        window->m_large_icon = make_icon(*options.icon, GetSystemMetrics(SM_CXICON));
        if (window->m_small_icon != nullptr) {
            SendMessageW(native, WM_SETICON, ICON_SMALL,
                         reinterpret_cast<LPARAM>(window->m_small_icon));
        }
        if (window->m_large_icon != nullptr) {
            SendMessageW(native, WM_SETICON, ICON_BIG,
                         reinterpret_cast<LPARAM>(window->m_large_icon));
        }
    }
    if (!options.closable) {
        // Greying the item also disables the title bar's close button, and is_closable reads this
        // same state. It does not stop close, which sends WM_CLOSE directly.
        EnableMenuItem(GetSystemMenu(native, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    }
    window->m_theme = options.theme.value_or(system_theme());
    window->apply_theme_to_frame();
    if (options.always_on_bottom) {
        SetWindowPos(native, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    if (options.fullscreen) {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(native, MONITOR_DEFAULTTONEAREST), &info);
        // Removing the caption and sizing frame makes the client area fill the monitor.
        // SWP_FRAMECHANGED is needed because the system keeps using the old frame until told that
        // the style changed. The full monitor rectangle is used, so the taskbar's area is covered
        // too.
        SetWindowLongPtrW(
            native, GWL_STYLE,
            static_cast<LONG_PTR>((style & ~(WS_CAPTION | WS_THICKFRAME)) | WS_POPUP));
        const RECT& area = info.rcMonitor;
        SetWindowPos(native, HWND_TOP, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOACTIVATE);
        window->m_fullscreen = true;
    }
    if (options.visible) {
        int show = options.focus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE;
        // Maximizing takes precedence over the choice between showing with and without activation.
        if (options.maximized) {
            show = SW_SHOWMAXIMIZED;
        }
        ShowWindow(native, show);
    }
    // Sizing messages sent before the host was stored could not fit it, so it is fitted once more
    // here.
    window->cover_client_area();
    // What the window is now is no change to report.
    window->m_reported_size = window->inner_size();
    window->m_reported_position = window->outer_position();
    window->m_reported_focus = window->is_focused();
    // Set last: the report methods and the focus, scale and size messages handled above this point
    // must not call handlers before the caller even has the window.
    window->m_ready = true;
    return window;
}

// WM_NCCREATE links the native window to its object. Messages that come before it, such as a first
// WM_GETMINMAXINFO, or after WM_NCDESTROY find no object and get the default handling.
LRESULT CALLBACK Win32Window::procedure(HWND native, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* window = static_cast<Win32Window*>(create->lpCreateParams);
        window->m_window = native;
        SetWindowLongPtrW(native, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(native, GWLP_USERDATA));
    if (window == nullptr) {
        return DefWindowProcW(native, message, wparam, lparam);
    }
    // A handler may let go of the last reference (the application drops a destroyed window):
    // the object lives until this message is handled. During creation there is none yet.
    std::shared_ptr<Win32Window> keep = window->weak_from_this().lock();
    try {
        return window->handle(message, wparam, lparam);
    } catch (...) {
        // No exception may unwind through the system's frames: it ends the program with the
        // one fatal line.
        std::terminate();
    }
}

LRESULT Win32Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    // Kept in a local because WM_NCDESTROY clears m_window and still needs the handle for the
    // default procedure.
    HWND native = m_window;
    switch (message) {
        case WM_SIZE:
            // The web view is fitted first, so a resized handler already sees it at the new size.
            cover_client_area();
            report_size();
            return 0;
        case WM_MOVE:
            report_position();
            return 0;
        case WM_ACTIVATE: {
            const bool focused = LOWORD(wparam) != WA_INACTIVE;
            // The comparison drops repeated activations. The message still goes on to the default
            // procedure, which gives the window keyboard focus.
            if (m_ready && m_reported_focus != focused) {
                m_reported_focus = focused;
                if (m_handlers.focus_changed) {
                    m_handlers.focus_changed(focused);
                }
            }
            break;
        }
        case WM_DPICHANGED: {
            // The system suggests the rectangle that keeps the window's logical size.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            // This call sends WM_SIZE and WM_MOVE while it runs, so resized and moved may be
            // reported before scale_changed.
            SetWindowPos(native, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            if (m_ready && m_handlers.scale_changed) {
                m_handlers.scale_changed(scale_of(HIWORD(wparam)), inner_size());
            }
            return 0;
        }
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
            // Scale, styles and DPI are read on every request, so the limits follow the window to
            // a monitor with another scale. The options give client sizes, whereas the system
            // wants outer ones, hence outer_for.
            const double scale = scale_factor();
            const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(native, GWL_STYLE));
            const DWORD extended = static_cast<DWORD>(GetWindowLongPtrW(native, GWL_EXSTYLE));
            const UINT dpi = window_dpi(native);
            if (m_min_width || m_min_height) {
                const SIZE outer = outer_for({physical(m_min_width.value_or(0), scale),
                                              physical(m_min_height.value_or(0), scale)},
                                             style, extended, dpi);
                // The larger of the two values is kept, so a configured minimum can only raise the
                // system's own. If just the width is set, the height counts as 0 and contributes
                // no more than the frame.
                limits->ptMinTrackSize.x = std::max<LONG>(limits->ptMinTrackSize.x, outer.cx);
                limits->ptMinTrackSize.y = std::max<LONG>(limits->ptMinTrackSize.y, outer.cy);
            }
            if (m_max_width || m_max_height) {
                const SIZE outer =
                    outer_for({physical(m_max_width.value_or(kLargestWindowSide), scale),
                               physical(m_max_height.value_or(kLargestWindowSide), scale)},
                              style, extended, dpi);
                limits->ptMaxTrackSize.x = outer.cx;
                limits->ptMaxTrackSize.y = outer.cy;
            }
            return 0;
        }
        case WM_SETTINGCHANGE:
            // The app mode changed ("ImmersiveColorSet"); a window made with a theme keeps it.
            if (lparam != 0 && !m_fixed_theme &&
                std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) ==
                    L"ImmersiveColorSet") {
                const Theme now = system_theme();
                // The system may announce one change several times; comparing with the stored
                // theme lets the frame, the web view and the handler hear of it once.
                if (now != m_theme) {
                    m_theme = now;
                    apply_theme_to_frame();
                    if (m_web_view) {
                        m_web_view->set_theme(now);
                    }
                    if (m_handlers.theme_changed) {
                        m_handlers.theme_changed(now);
                    }
                }
            }
            break;
        case WM_CLOSE:
            // Without a handler the window closes; with one, false keeps it open.
            if (!m_handlers.close_requested || m_handlers.close_requested()) {
                DestroyWindow(native);
            }
            return 0;
        case WM_DESTROY:
            if (m_web_view) {
                // A parent gets WM_DESTROY before its children are destroyed, so the host still
                // exists while its drop target is withdrawn.
                m_web_view->host_gone();
            }
            break;
        case WM_NCDESTROY:
            // This is the last message the window gets. The link and m_window are cleared before
            // the destroyed handler runs, so a handler that queries the window sees it as gone
            // instead of using a dead handle.
            SetWindowLongPtrW(native, GWLP_USERDATA, 0);
            m_window = nullptr;
            if (m_owner != nullptr) {
                // The hidden owner served only this window. Clearing the pointer keeps the
                // destructor from destroying it a second time.
                DestroyWindow(m_owner);
                m_owner = nullptr;
            }
            if (m_handlers.destroyed) {
                m_handlers.destroyed();
            }
            return DefWindowProcW(native, message, wparam, lparam);
        default:
            break;
    }
    return DefWindowProcW(native, message, wparam, lparam);
}

// Fits the host to the client area and then tells the web view, which can adjust what it shows
// inside. Does nothing before the host exists or after it is gone.
void Win32Window::cover_client_area() {
    if (m_window == nullptr || !m_web_view || m_web_view->host() == nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(m_window, &client);
    SetWindowPos(m_web_view->host(), nullptr, 0, 0, client.right, client.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    m_web_view->host_resized();
}

// Replaces the current web view, dropping the window's reference to the earlier one. The new one
// is fitted at once, as no size message may follow.
void Win32Window::attach_web_view(std::shared_ptr<HostedWebView> web_view) {
    m_web_view = std::move(web_view);
    cover_client_area();
}

void Win32Window::report_size() {
    const PhysicalSize now = inner_size();
    if (!m_ready || m_reported_size == now) {
        return;
    }
    // Stored before the handler runs, so a handler that resizes the window itself comes back here
    // with the current value to compare against.
    m_reported_size = now;
    if (m_handlers.resized) {
        m_handlers.resized(now);
    }
}

void Win32Window::report_position() {
    const PhysicalPosition now = outer_position();
    if (!m_ready || m_reported_position == now) {
        return;
    }
    // As with the size, the value is stored first, so a handler that moves the window is compared
    // with the latest position.
    m_reported_position = now;
    if (m_handlers.moved) {
        m_handlers.moved(now);
    }
}

void Win32Window::apply_theme_to_frame() {
    if (m_window == nullptr) {
        return;
    }
    const BOOL dark = m_theme == Theme::Dark;
    // A system that does not know the attribute answers with an error, which is ignored: the frame
    // then keeps its usual look.
    DwmSetWindowAttribute(m_window, kImmersiveDarkMode, &dark, sizeof dark);
}

std::string Win32Window::title() const {
    if (m_window == nullptr) {
        return {};
    }
    const int length = GetWindowTextLengthW(m_window);
    // One character more than the length leaves room for the NUL that GetWindowTextW writes. The
    // text is then cut to the count really copied, which leaves the NUL out and is 0 when nothing
    // was read.
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    const int copied = GetWindowTextW(m_window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return narrow(text);
}

PhysicalSize Win32Window::inner_size() const {
    RECT rect{};
    if (m_window == nullptr || !GetClientRect(m_window, &rect)) {
        return {};
    }
    // A client rectangle starts at 0, 0, so right and bottom are already the width and height.
    return {static_cast<uint32_t>(rect.right), static_cast<uint32_t>(rect.bottom)};
}

PhysicalSize Win32Window::outer_size() const {
    RECT rect{};
    if (m_window == nullptr || !GetWindowRect(m_window, &rect)) {
        return {};
    }
    // Unlike the client rectangle, this one is in screen coordinates, so the size is the
    // difference of the edges.
    return {static_cast<uint32_t>(rect.right - rect.left),
            static_cast<uint32_t>(rect.bottom - rect.top)};
}

PhysicalPosition Win32Window::inner_position() const {
    // The client area's own origin, translated to the screen, gives its position inside the frame;
    // outer_position gives the frame's corner.
    POINT origin{0, 0};
    if (m_window == nullptr || !ClientToScreen(m_window, &origin)) {
        return {};
    }
    return {origin.x, origin.y};
}

PhysicalPosition Win32Window::outer_position() const {
    RECT rect{};
    if (m_window == nullptr || !GetWindowRect(m_window, &rect)) {
        return {};
    }
    return {rect.left, rect.top};
}

double Win32Window::scale_factor() const {
    // 1.0 stands in once the window is gone, so callers can still multiply or divide by it.
    return m_window == nullptr ? 1.0 : scale_of(window_dpi(m_window));
}

bool Win32Window::is_focused() const {
    return m_window != nullptr && GetForegroundWindow() == m_window;
}

bool Win32Window::is_visible() const {
    return m_window != nullptr && IsWindowVisible(m_window);
}

bool Win32Window::is_maximized() const {
    return m_window != nullptr && IsZoomed(m_window);
}

bool Win32Window::is_minimized() const {
    return m_window != nullptr && IsIconic(m_window);
}

bool Win32Window::is_decorated() const {
    return m_window != nullptr &&
           (GetWindowLongPtrW(m_window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
}

bool Win32Window::is_resizable() const {
    return m_window != nullptr && (GetWindowLongPtrW(m_window, GWL_STYLE) & WS_THICKFRAME);
}

bool Win32Window::is_maximizable() const {
    return m_window != nullptr && (GetWindowLongPtrW(m_window, GWL_STYLE) & WS_MAXIMIZEBOX);
}

bool Win32Window::is_minimizable() const {
    return m_window != nullptr && (GetWindowLongPtrW(m_window, GWL_STYLE) & WS_MINIMIZEBOX);
}

bool Win32Window::is_closable() const {
    if (m_window == nullptr) {
        return false;
    }
    HMENU menu = GetSystemMenu(m_window, FALSE);
    if (menu == nullptr) {
        return false;
    }
    const UINT state = GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND);
    // GetMenuState answers -1 when the item does not exist. That value has every bit set, so it is
    // told apart before the flags are read.
    return state != static_cast<UINT>(-1) && !(state & (MF_DISABLED | MF_GRAYED));
}

bool Win32Window::is_enabled() const {
    return m_window != nullptr && IsWindowEnabled(m_window);
}

Theme Win32Window::theme() const {
    return m_theme;
}

// A title that is refused or cannot be converted leaves the present one in place, without an error
// to the caller.
void Win32Window::set_title(const std::string& title) {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (window_title_error(title)) {
        return;
    }
    auto text = wide(title);
    if (m_window != nullptr && text) {
        SetWindowTextW(m_window, text->c_str());
    }
}

void Win32Window::maximize() {
    if (m_window != nullptr) {
        ShowWindow(m_window, SW_MAXIMIZE);
    }
}

void Win32Window::unmaximize() {
    if (m_window != nullptr) {
        // SW_RESTORE also brings back a minimized window, so the effect is not limited to
        // maximized ones.
        ShowWindow(m_window, SW_RESTORE);
    }
}

// Goes through the same WM_CLOSE handling as the close button, so close_requested may refuse.
// SendMessageW returns only after that decision, and by then the window may be gone.
void Win32Window::close() {
    if (m_window != nullptr) {
        SendMessageW(m_window, WM_CLOSE, 0, 0);
    }
}

// Skips close_requested, so it cannot be refused; the destroyed handler still runs, before this
// returns.
void Win32Window::destroy() {
    if (m_window != nullptr) {
        DestroyWindow(m_window);
    }
}

// Made on first use and bound to the native window of that moment, so callers check m_window
// before they come here.
WindowMenus& Win32Window::window_menus() {
    if (!m_menus) {
        m_menus = std::make_unique<WindowMenus>(m_window, m_label);
    }
    return *m_menus;
}

void Win32Window::set_menu(std::shared_ptr<MenuNode> menu, MenuActivation on_activate) {
    VELTRUM_ASSERT_MAIN_THREAD();
    // The menu is kept even when the window is gone, but only a live window gets it shown and its
    // activation handler connected.
    m_menu = std::move(menu);
    if (m_window != nullptr) {
        window_menus().set_menu(m_menu, std::move(on_activate));
    }
}

std::optional<std::string> Win32Window::popup_menu(std::shared_ptr<MenuNode> menu,
                                                   std::optional<MenuPosition> at,
                                                   MenuActivation on_activate) {
    VELTRUM_ASSERT_MAIN_THREAD();
    // A window that no longer exists cannot be active, so the caller gets an error text instead of
    // a menu.
    if (m_window == nullptr) {
        return std::string("menu error: a context menu opens only while its window is active");
    }
    return window_menus().popup(std::move(menu), at, std::move(on_activate));
}

}  // namespace veltrum::platform::win32
