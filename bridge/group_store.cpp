/*
 * Keeps command groups in one ordered list in which a name occurs once, since inserting a group
 * first removes its namesake. Groups come in through register_group(), which runs the set-up step
 * before inserting, or through add(), whose groups wait for initialise_all(). Lookups return
 * shared pointers, so a replaced group lives on while a caller still holds it.
 */
#include "bridge/group_store.h"

#include <algorithm>

namespace veltrum::bridge {

namespace {

Json settings_for(const Json& plugin_settings, const std::string& name) {
    if (plugin_settings.is_object()) {
        auto found = plugin_settings.find(name);
        if (found != plugin_settings.end()) {
            return *found;
        }
    }
    return nullptr;
}

}  // namespace

// The caller holds m_mutex. Replacing moves a group to the end: with a, b, c stored, inserting b
// gives a, c, b, and the page scripts follow that order.
void GroupStore::insert_locked(std::shared_ptr<CommandGroup> group) {
    std::erase_if(m_groups, [&](const auto& entry) { return entry->name() == group->name(); });
    m_groups.push_back(std::move(group));
}

std::optional<std::string> GroupStore::register_group(CommandGroup group,
                                                      const std::shared_ptr<AppHandle>& app,
                                                      const Json& plugin_settings) {
    auto entry = std::make_shared<CommandGroup>(std::move(group));
    std::lock_guard lock(m_mutex);
    // The set-up step runs with m_mutex held, and that mutex is not recursive, so the step must
    // not call back into this store.
    if (auto error = entry->initialise(app, settings_for(plugin_settings, entry->name()))) {
        return error;
    }
    insert_locked(std::move(entry));
    return std::nullopt;
}

void GroupStore::add(CommandGroup group) {
    auto entry = std::make_shared<CommandGroup>(std::move(group));
    std::lock_guard lock(m_mutex);
    insert_locked(std::move(entry));
}

std::optional<std::string> GroupStore::initialise_all(const std::shared_ptr<AppHandle>& app,
                                                      const Json& plugin_settings) {
    std::lock_guard lock(m_mutex);
    for (const auto& group : m_groups) {
        if (auto error = group->initialise(app, settings_for(plugin_settings, group->name()))) {
            // Groups before the failing one stay initialised and those after it are untouched; a
            // second call starts again from the first group.
            return error;
        }
    }
    return std::nullopt;
}

std::shared_ptr<const CommandGroup> GroupStore::find(std::string_view name) const {
    std::lock_guard lock(m_mutex);
    auto found = std::find_if(m_groups.begin(), m_groups.end(),
                              [&](const auto& group) { return group->name() == name; });
    return found == m_groups.end() ? nullptr : *found;
}

std::vector<std::string> GroupStore::scripts() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> scripts;
    for (const auto& group : m_groups) {
        if (group->script()) {
            scripts.push_back(*group->script());
        }
    }
    return scripts;
}

std::vector<std::string> GroupStore::names() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& group : m_groups) {
        names.push_back(group->name());
    }
    return names;
}

}  // namespace veltrum::bridge
