#pragma once

#include <memory>

#include "platform/platform.h"

namespace veltrum::platform::win32 {

// What fills a window's web view host.
enum class WebEngine {
    // A WebView2 controller: the client's own platform (create_platform).
    WebView2,
    // Nothing: the host window alone (HostWebView). For the window suite, which tests windows
    // without an engine, since Wine has no WebView2 runtime.
    None,
};

// The Win32 platform with web views of `engine`.
PlatformStart create_platform(std::shared_ptr<System> system, WebEngine engine);

}  // namespace veltrum::platform::win32
