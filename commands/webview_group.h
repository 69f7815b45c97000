#pragma once

#include "bridge/command_group.h"

namespace veltrum::commands {

// The "webview" group: the list of web views and where a web view sits in its window. Every
// command runs on the worker pool and asks the main thread (commands/main_thread_call.h).
//
// The group registers every command name of its permission catalogue except
// internal_toggle_devtools, which is granted but deliberately missing: the engine's developer
// tools cannot be opened from the page, and the call is answered "Command
// internal_toggle_devtools not found". The commands that change a web view are never granted,
// and this program does not provide them.
bridge::CommandGroup make_webview_group();

}  // namespace veltrum::commands
