#pragma once

#include <optional>
#include <string>

#include "bridge/command_group.h"

namespace veltrum::commands {

// The "window" group: what the page may ask about a window (position, size, state flags, title,
// theme, scale), about the monitors and the pointer, the list of windows, and the maximise
// toggle that a double press on a drag region sends. Every command runs on the worker pool and
// asks the main thread (commands/main_thread_call.h).
//
// The group registers every command name of its permission catalogue, so a granted call never
// finds a missing command; the ones that change a window (set_title, close, start_dragging and
// the others) are never granted, and this program does not provide them.
//
// `script` is the group's page script (drag regions).
bridge::CommandGroup make_window_group(std::optional<std::string> script = std::nullopt);

}  // namespace veltrum::commands
