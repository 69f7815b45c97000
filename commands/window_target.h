#pragma once

// Which window or web view a command is aimed at. The window and web view commands take an
// optional `label` (string or null): absent, null or the empty string mean the caller's own
// window or web view; any other text names one by its label.

#include <memory>
#include <optional>
#include <string>

#include "bridge/command_group.h"
#include "commands/args.h"

namespace veltrum::commands {

inline constexpr const char* kWindowNotFound = "window not found";
inline constexpr const char* kWebViewNotFound = "webview not found";

// The target named by `label`, or nothing when no window (web view) has that label. The caller's
// own window may already be gone; asking it then answers nothing, like any window that goes.
std::optional<std::weak_ptr<platform::Window>> select_window(
    const bridge::CommandCall& call, const std::optional<std::string>& label);
std::optional<std::weak_ptr<platform::WebView>> select_web_view(
    const bridge::CommandCall& call, const std::optional<std::string>& label);

// Reads `label` as the first argument.
inline std::optional<std::string> read_label(Args& args) {
    auto label = args.optional<std::string>("label");
    if (label && label->empty()) {
        return std::nullopt;
    }
    return label;
}

}  // namespace veltrum::commands
