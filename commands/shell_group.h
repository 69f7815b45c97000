#pragma once

#include <memory>
#include <optional>
#include <string>

#include "bridge/command_group.h"
#include "commands/shell_opener.h"
#include "platform/shell.h"

namespace veltrum::commands {

// The "shell" group. `open` hands a path that matches the open scope to the user's default
// handler, the file manager or a named program; it runs on the worker pool. The process
// commands (execute, spawn, stdin_write, kill) are registered so that their names exist, but
// this program never grants them and they never start a process. The set-up step builds the
// open scope from the group's settings; `script` is the group's page script, the link-click
// interception.
bridge::CommandGroup make_shell_group(std::shared_ptr<platform::Shell> shell,
                                      std::optional<std::string> script);
// The same with an opener that others share (the web views hand addresses to it too); the
// set-up step gives it its scope.
bridge::CommandGroup make_shell_group(const std::shared_ptr<ShellOpener>& opener,
                                      std::optional<std::string> script);

// The link-click interception script, as the group carries it.
std::string link_click_script();

}  // namespace veltrum::commands
