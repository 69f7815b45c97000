/*
 * Passes a path through the scope, the control-character check and the mailto clean-up, in that
 * order, then hands it to the shell; the first refusal ends the call with its text.
 */
#include "commands/shell_opener.h"

namespace veltrum::commands {
namespace {

platform::ShellOutcome launch(platform::Shell& shell, const std::string& path,
                              const std::optional<std::string>& program) {
    if (program) {
        return shell.launch_program(*program, path);
    }
    if (shell.is_plain_directory(path)) {
        return shell.show_folder(path);
    }
    return shell.open_default(path);
}

}  // namespace

std::optional<std::string> ShellOpener::open(const std::string& path,
                                             const std::optional<std::string>& program) const {
    if (!m_scope || !m_shell) {
        return "the shell group is not set up";
    }
    if (!m_scope->allows(path)) {
        return m_scope->refusal();
    }
    if (auto refusal = control_character_refusal(path)) {
        return refusal;
    }
    // The scope judged the path as it came; the shell gets it without attachment fields. An
    // outcome that tests true is a failure.
    if (auto failure = launch(*m_shell, without_attachment_fields(path), program)) {
        return shell_io_error(failure->message, failure->code);
    }
    return std::nullopt;
}

}  // namespace veltrum::commands
