#pragma once

#include <memory>

#include "bridge/command_group.h"

namespace veltrum::bridge {

class PendingData;

// The bridge's own group, `__BRIDGE_CHANNEL__`. Its one command, fetch, hands the page a body
// waiting in the pending data queue under the data id of the Bridge-Channel-Id header, and
// removes it there. The access gate lets every fetch through, so the command itself answers
// "data not found" to a page that is not local or not in the web view the body was stored for.
CommandGroup make_channel_group(std::shared_ptr<PendingData> pending);

}  // namespace veltrum::bridge
