#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "platform/platform.h"

namespace veltrum::app {

struct Resolved {
    std::string value;
    std::string error;  // set on failure
};

// The address a window loads. The app path "index.html" stands for the base address itself
// (path and query kept); another app path is resolved against the base as a relative
// reference; an absolute URL is used as it is. The base is the frontend address, or the
// program's own origin when no frontend is configured.
Resolved resolve_page_address(const WindowUrl& url, const std::optional<url::Url>& frontend,
                              bool use_https_scheme);

// The engine profile folder: the local application data folder joined with the identifier,
// created with its missing parents.
Resolved prepare_profile_folder(platform::System& system, const std::string& identifier);

platform::WindowOptions window_options(const WindowConfig& config, const platform::RgbaImage& icon);

// What the bridge adds to a web view: its handlers and the document-start scripts.
struct WebViewBridging {
    platform::WebViewHandlers handlers;
    std::vector<std::string> scripts;
    // Called once the web view exists, before any script is added.
    std::function<void(const std::shared_ptr<platform::Window>&)> attached;
};

struct WindowCreation {
    std::shared_ptr<platform::Window> window;
    std::string error;
};

// Creates the window of `config` with its web view, adds the scripts one after another (each
// once the engine has taken the previous one) and navigates to the page address.
WindowCreation create_window(platform::Platform& platform, const ApplicationContext& context,
                             const WindowConfig& config, WebViewBridging bridging,
                             platform::WindowHandlers window_handlers, bool first_web_view);

}  // namespace veltrum::app
