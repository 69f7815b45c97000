/*
 * Resolves a command's target to a weak pointer, from the call's own site or by label from its
 * app, with the same steps for windows and web views.
 */
#include "commands/window_target.h"

namespace veltrum::commands {

std::optional<std::weak_ptr<platform::Window>> select_window(
    const bridge::CommandCall& call, const std::optional<std::string>& label) {
    if (!label || label->empty()) {
        return call.site.window;
    }
    if (!call.app) {
        return std::nullopt;
    }
    auto window = call.app->window(*label);
    // An expired pointer counts as an unknown label; the caller's own window is answered above
    // without this test.
    if (window.expired()) {
        return std::nullopt;
    }
    return window;
}

std::optional<std::weak_ptr<platform::WebView>> select_web_view(
    const bridge::CommandCall& call, const std::optional<std::string>& label) {
    if (!label || label->empty()) {
        return call.site.web_view;
    }
    if (!call.app) {
        return std::nullopt;
    }
    auto web_view = call.app->web_view(*label);
    if (web_view.expired()) {
        return std::nullopt;
    }
    return web_view;
}

}  // namespace veltrum::commands
