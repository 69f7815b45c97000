/*
 * Looks commands up by name and runs a group's set-up step at most once, after recording the
 * handle and settings.
 */
#include "bridge/command_group.h"

namespace veltrum::bridge {

CommandGroup::CommandGroup(std::string name, std::map<std::string, Command, std::less<>> commands,
                           std::optional<std::string> script, SetupStep setup)
    : m_name(std::move(name)),
      m_commands(std::move(commands)),
      m_script(std::move(script)),
      m_setup(std::move(setup)) {}

const Command* CommandGroup::find(std::string_view command) const {
    auto found = m_commands.find(command);
    return found == m_commands.end() ? nullptr : &found->second;
}

std::optional<std::string> CommandGroup::initialise(std::shared_ptr<AppHandle> app, Json settings) {
    m_app = std::move(app);
    m_settings = std::move(settings);
    if (!m_setup) {
        return std::nullopt;
    }
    // The step is taken out before it runs, so a later initialise() only records its arguments and
    // answers no error, even if this run failed.
    auto setup = std::move(m_setup);
    m_setup = nullptr;
    return setup(app.get(), m_settings);
}

}  // namespace veltrum::bridge
