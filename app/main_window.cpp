/*
 * Turns a window configuration into a live window that loads its page. The address and the profile
 * folder are settled first, so a failure in either leaves no window behind. Once the window
 * exists, the document-start scripts are added in a chain of callbacks, and the end of that chain
 * starts the navigation, so the scripts are in place before the page loads. The chain can go on
 * after the caller has received the window.
 */
#include "app/main_window.h"

namespace veltrum::app {
namespace {

// The schemes every web view serves, in registration order: the application's own content,
// then the invocation endpoint.
const std::vector<std::string> kServedSchemes = {"bridge", "ipc"};

// Adds scripts[index...] one at a time, each after the engine confirmed the one before, then
// runs `then`.
void add_scripts_in_order(const std::shared_ptr<platform::Window>& window,
                          const std::shared_ptr<const std::vector<std::string>>& scripts,
                          std::size_t index, const std::function<void()>& then) {
    // An empty list gets here at once. With two scripts the calls run with index 0, 1 and 2, and
    // the last one adds nothing.
    if (index == scripts->size()) {
        then();
        return;
    }
    auto& web_view = window->web_view();
    // The callback shares ownership of the window and the list, so both outlive the wait for the
    // engine's confirmation.
    web_view.add_document_start_script((*scripts)[index], [window, scripts, index, then]() {
        add_scripts_in_order(window, scripts, index + 1, then);
    });
}

}  // namespace

Resolved resolve_page_address(const WindowUrl& url, const std::optional<url::Url>& frontend,
                              bool use_https_scheme) {
    // The text is passed on without being parsed, so this branch cannot fail.
    if (const auto* absolute = std::get_if<AbsoluteUrl>(&url)) {
        return {absolute->href, {}};
    }
    const auto& path = std::get<AppPath>(url).path;
    std::optional<url::Url> base = frontend;
    if (!base) {
        base = url::Url::parse(use_https_scheme ? "https://bridge.localhost"
                                                : "http://bridge.localhost");
    }
    if (path == "index.html") {
        return {base->href(), {}};
    }
    auto resolved = url::Url::parse(path, &*base);
    if (!resolved) {
        return {{}, "cannot resolve the app path \"" + path + "\" against " + base->href()};
    }
    return {resolved->href(), {}};
}

Resolved prepare_profile_folder(platform::System& system, const std::string& identifier) {
    auto local_data = system.known_folder(platform::KnownFolder::LocalData);
    if (!local_data) {
        return {{}, "no local application data folder"};
    }
    // The system's own separator: %LOCALAPPDATA%\no.kestrelwerk.veltrum on Windows.
    std::string folder = *local_data + system.traits().path_separator + identifier;
    // An empty text means success here; any other text is passed on as the error.
    if (auto error = system.create_folders(folder); !error.empty()) {
        return {{}, error};
    }
    return {folder, {}};
}

platform::WindowOptions window_options(const WindowConfig& config,
                                       const platform::RgbaImage& icon) {
    platform::WindowOptions options;
    options.label = config.label;
    options.title = config.title;
    options.width = config.width;
    options.height = config.height;
    options.x = config.x;
    options.y = config.y;
    options.min_width = config.min_width;
    options.min_height = config.min_height;
    options.max_width = config.max_width;
    options.max_height = config.max_height;
    options.center = config.center;
    options.resizable = config.resizable;
    options.maximizable = config.maximizable;
    options.minimizable = config.minimizable;
    options.closable = config.closable;
    options.decorations = config.decorations;
    options.visible = config.visible;
    options.focus = config.focus;
    options.fullscreen = config.fullscreen;
    options.maximized = config.maximized;
    options.always_on_top = config.always_on_top;
    options.always_on_bottom = config.always_on_bottom;
    options.skip_taskbar = config.skip_taskbar;
    // Without a configured theme the option keeps its default.
    if (config.theme) {
        options.theme =
            *config.theme == ThemeChoice::Dark ? platform::Theme::Dark : platform::Theme::Light;
    }
    options.icon = icon;
    return options;
}

WindowCreation create_window(platform::Platform& platform, const ApplicationContext& context,
                             const WindowConfig& config, WebViewBridging bridging,
                             platform::WindowHandlers window_handlers, bool first_web_view) {
    auto address =
        resolve_page_address(config.url, context.config.build.frontend, config.use_https_scheme);
    if (!address.error.empty()) {
        return {nullptr, address.error};
    }
    auto profile = prepare_profile_folder(platform.system(), context.config.identifier);
    if (!profile.error.empty()) {
        return {nullptr, profile.error};
    }

    platform::WebViewOptions web_view;
    web_view.label = config.label;
    web_view.data_folder = profile.value;
    web_view.schemes = kServedSchemes;
    web_view.user_agent = config.user_agent;
    // Developer tools stay off unless the configuration asks for them.
    web_view.devtools = config.devtools.value_or(false);
    web_view.zoom_hotkeys = config.zoom_hotkeys_enabled;
    web_view.drag_drop = config.drag_drop_enabled;
    web_view.incognito = config.incognito;
    // Only the first web view of the run may open the engine to automation, and only when
    // asked for in exactly this form.
    web_view.automation =
        first_web_view && platform.system().environment("BRIDGE_WEBVIEW_AUTOMATION") == "true";
    // `bridging` is emptied piece by piece: the handlers go here and the scripts further down, so
    // neither may be read from it afterwards.
    web_view.handlers = std::move(bridging.handlers);

    auto options = window_options(config, context.default_window_icon);
    // window_options() sees only the window's own settings and the icon, so the application-wide
    // identifier is added here.
    options.app_id = context.config.identifier;
    auto created = platform.create_window(options, std::move(web_view), std::move(window_handlers));
    if (!created.window) {
        return {nullptr, created.error};
    }
    // The callback is optional, and calling an empty std::function would throw.
    if (bridging.attached) {
        bridging.attached(created.window);
    }
    // The list is shared because the chain may outlive this function, and a reference to a local
    // would then dangle.
    auto scripts = std::make_shared<const std::vector<std::string>>(std::move(bridging.scripts));
    std::weak_ptr<platform::Window> weak = created.window;
    // The address is copied into the last step, since navigation may start after this function has
    // returned.
    add_scripts_in_order(created.window, scripts, 0, [weak, url = address.value]() {
        if (auto window = weak.lock()) {
            window->web_view().navigate(url);
        }
    });
    // Success means that the window was created; the scripts and the page may still be on their
    // way.
    return {created.window, {}};
}

}  // namespace veltrum::app
