#pragma once

#include <string>

#include "bridge/command_group.h"

namespace veltrum::commands {

// A command that a group registers, so that its name exists, but that this program does not
// provide. The capability set grants none of them; called anyway, it fails with a clear text.
inline bridge::Command unsupported(std::string name) {
    return {bridge::Execution::Sync, [name = std::move(name)](bridge::CommandCall& call) {
                call.resolver.reject(name + " is not supported by this program");
            }};
}

}  // namespace veltrum::commands
