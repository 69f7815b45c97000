/*
 * Fills the group store in two stages: the shell group is added before the application exists, and
 * the other groups are registered with the application handle. One pass over the store then
 * initialises what is still waiting. Failures travel as error texts, and the first one ends the
 * registration; nothing here takes back the groups registered before it.
 */
#include "app/command_groups.h"

#include "bridge/channel_group.h"
#include "bridge/page_scripts.h"
#include "commands/app_group.h"
#include "commands/event_group.h"
#include "commands/image_group.h"
#include "commands/menu_group.h"
#include "commands/path_group.h"
#include "commands/resources_group.h"
#include "commands/shell_group.h"
#include "commands/webview_group.h"
#include "commands/window_group.h"
#ifdef VELTRUM_BENCH_COMMANDS
#include "commands/bench_group.h"
#endif
#ifdef VELTRUM_TEST_COMMANDS
#include "commands/test_group.h"
#endif

namespace veltrum::app {
namespace {

// Leaves `error` untouched on success, so one variable can serve several calls. When more than one
// script fails, the last text is the one reported.
std::optional<std::string> script_or_error(const FilledScript& filled, std::string& error) {
    if (!filled.ok()) {
        error = filled.error;
        return std::nullopt;
    }
    return filled.text;
}

}  // namespace

std::shared_ptr<commands::ShellOpener> add_builder_groups(bridge::GroupStore& store,
                                                          std::shared_ptr<platform::Shell> shell) {
    // The group and the caller receive the same opener, so a scope set on it later holds for both.
    auto opener = std::make_shared<commands::ShellOpener>(std::move(shell));
    store.add(commands::make_shell_group(opener, commands::link_click_script()));
    return opener;
}

std::optional<std::string> register_core_groups(bridge::GroupStore& store,
                                                const std::shared_ptr<bridge::AppHandle>& app,
                                                const ApplicationContext& context,
                                                const std::shared_ptr<platform::System>& system,
                                                std::shared_ptr<bridge::PendingData> pending,
                                                [[maybe_unused]] WindowOpener open_window) {
    std::string error;
    auto path_script = script_or_error(bridge::path_group_script(system->traits()), error);
    auto window_script = script_or_error(bridge::window_group_script(), error);
    // Checked before the first registration, so a failed script leaves the store as it was, and
    // the groups below get filled optionals.
    if (!error.empty()) {
        return "cannot make the group scripts: " + error;
    }
    const auto& settings = context.config.plugins;
    const auto& package = context.package;
    const auto& icon = context.default_window_icon;
    // The image gets its own copy of the pixels, so it does not depend on `context` after this
    // call.
    auto default_icon = std::make_shared<commands::Image>(
        std::string(icon.pixels.begin(), icon.pixels.end()), icon.width, icon.height);

    // The array order is the registration order. All eight groups are built before the first one
    // is registered.
    bridge::CommandGroup core_groups[] = {
        commands::make_path_group(system, context.config.identifier, path_script),
        commands::make_event_group(),
        commands::make_window_group(window_script),
        commands::make_webview_group(),
        commands::make_app_group({package.name, package.version.to_string()}, default_icon),
        commands::make_resources_group(),
        commands::make_image_group(),
        commands::make_menu_group({package.name, package.version.to_string()}),
    };
    for (auto& group : core_groups) {
        // The group is moved out of the array, so an element must not be used after its turn.
        if (auto failed = store.register_group(std::move(group), app, settings)) {
            return failed;
        }
    }
    // The channel group comes after the shared state it reads: the pending data queue.
    if (auto failed =
            store.register_group(bridge::make_channel_group(std::move(pending)), app, settings)) {
        return failed;
    }
#ifdef VELTRUM_BENCH_COMMANDS
    if (auto failed = store.register_group(commands::make_bench_group(), app, settings)) {
        return failed;
    }
#endif
#ifdef VELTRUM_TEST_COMMANDS
    // The only use of `open_window`; builds without this group leave the parameter unused, hence
    // its [[maybe_unused]] mark.
    if (auto failed = store.register_group(commands::make_test_group(std::move(open_window)), app,
                                           settings)) {
        return failed;
    }
#endif
    // Groups set up above only record the application now; "shell" sets up here, last.
    return store.initialise_all(app, settings);
}

}  // namespace veltrum::app
