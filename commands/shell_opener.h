#pragma once

#include <memory>
#include <optional>
#include <string>

#include "commands/shell_scope.h"
#include "platform/shell.h"

namespace veltrum::commands {

// What the shell group's open does once its arguments are read: match the open scope, refuse
// control characters, drop a mailto: address's attachment fields, and launch. The group's
// command and the web views (a link or navigation that the engine cannot show, handed to the
// system) share one opener, so both follow the same rules.
//
// The scope is set once by the group's set-up step, before the bridge takes its first call and
// before any window exists; afterwards `open` may be called from any thread without a lock. It
// blocks until the launch call has returned, so call it on the worker pool.
class ShellOpener {
public:
    explicit ShellOpener(std::shared_ptr<platform::Shell> shell) : m_shell(std::move(shell)) {}

    void set_scope(OpenScope scope) { m_scope = std::move(scope); }

    // Opens `path` with `program` (a launched name from the program table), or with the
    // default handler or file manager when there is none. Answers the page's error text, or
    // nothing once the launch call succeeded.
    std::optional<std::string> open(const std::string& path,
                                    const std::optional<std::string>& program) const;

private:
    std::shared_ptr<platform::Shell> m_shell;
    std::optional<OpenScope> m_scope;
};

}  // namespace veltrum::commands
