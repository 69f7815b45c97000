#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/context.h"
#include "bridge/command_group.h"
#include "bridge/group_store.h"
#include "bridge/pending_data.h"
#include "commands/shell_opener.h"
#include "platform/shell.h"
#include "platform/system.h"

namespace veltrum::app {

// Opens one more window with the given label, like the configured first one; answers an error
// text or nothing. Only test builds use it (the test group's "open_window").
using WindowOpener = std::function<std::optional<std::string>(const std::string& label)>;

// The builder's registration, before the application is built: the "shell" group only. It is
// put into the store without being initialised; its set-up step runs with all the others.
// `shell` is what the group launches through. Answers the group's opener, through which the
// web views hand addresses to the system under the same rules (its scope is set once the
// group has been set up).
std::shared_ptr<commands::ShellOpener> add_builder_groups(bridge::GroupStore& store,
                                                          std::shared_ptr<platform::Shell> shell);

// Registers the core groups in their fixed order ("path", "event", "window", "webview", "app",
// "resources", "image", "menu"), then the channel group `__BRIDGE_CHANNEL__` over the pending
// data queue, and initialises every group in store order. Answers the first failure. The path
// group reads folders through `system`; images go into the tables that `app` keeps.
std::optional<std::string> register_core_groups(bridge::GroupStore& store,
                                                const std::shared_ptr<bridge::AppHandle>& app,
                                                const ApplicationContext& context,
                                                const std::shared_ptr<platform::System>& system,
                                                std::shared_ptr<bridge::PendingData> pending,
                                                WindowOpener open_window = {});

}  // namespace veltrum::app
