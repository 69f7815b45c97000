#pragma once

#include <string_view>

namespace veltrum::app {

// The host (optionally "host:port") of the service's app endpoint, chosen when the client is
// built. Nothing read at run time changes it.
std::string_view frontend_host();

}  // namespace veltrum::app
