#pragma once

#include <optional>
#include <string>

#include "platform/system.h"

namespace veltrum::app {

// The per-run invoke key: 16 bytes of the system's cryptographic random source, Z85-encoded to
// 20 characters. Nothing when the source fails. The key lives in memory only; nothing writes it
// to a stream, file or log.
std::optional<std::string> make_invoke_key(platform::System& system);

}  // namespace veltrum::app
