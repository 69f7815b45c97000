#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_group.h"

namespace veltrum::bridge {

// The ordered list of registered command groups, behind one lock. The order is also the order
// of the groups' page scripts. The lock is held for one registration, one lookup or one pass of
// initialisation, never while a command runs: lookups hand out shared references.
class GroupStore {
public:
    // Takes the lock, runs the group's set-up step with `app` and the group's section of
    // `plugin_settings` (null when there is none), then puts the group in: an entry of the same
    // name is removed and the group is appended at the end. A failing set-up leaves the store
    // as it was and answers the error.
    std::optional<std::string> register_group(CommandGroup group,
                                              const std::shared_ptr<AppHandle>& app,
                                              const Json& plugin_settings = nullptr);

    // Puts the group in without initialising it (the start-up builder's registrations).
    void add(CommandGroup group);

    // Initialises every group in store order under the lock. Stops at the first failing
    // set-up step and answers its error.
    std::optional<std::string> initialise_all(const std::shared_ptr<AppHandle>& app,
                                              const Json& plugin_settings = nullptr);

    // The first group of that name, or null.
    std::shared_ptr<const CommandGroup> find(std::string_view name) const;

    // The groups' page scripts in store order (groups without a script are skipped).
    std::vector<std::string> scripts() const;

    std::vector<std::string> names() const;

private:
    void insert_locked(std::shared_ptr<CommandGroup> group);

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<CommandGroup>> m_groups;
};

}  // namespace veltrum::bridge
