#pragma once

#include "bridge/command_group.h"

namespace veltrum::commands {

// The "event" group: listen, unlisten, emit and emit_to. Listeners are kept by the event
// emitter that the application handle holds (`call.app->events()`); listen and unlisten also
// write the page's own registry in the calling web view.
bridge::CommandGroup make_event_group();

}  // namespace veltrum::commands
