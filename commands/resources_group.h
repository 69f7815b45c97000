#pragma once

// The "resources" group: close releases the hold of a resource id, searching the calling web
// view's table, then its window's, then the application's.

#include <memory>

#include "bridge/command_group.h"
#include "commands/resource_table.h"

namespace veltrum::commands {

bridge::CommandGroup make_resources_group();

}  // namespace veltrum::commands
