#pragma once

#include <string_view>

namespace veltrum::app {

// The exit code of a failed start or of any other fatal error.
inline constexpr int kFatalExitCode = 101;

// Writes `message` as one line to the error stream and ends the process with 101. No dialog.
// Line breaks inside the message are flattened so that it stays one line.
[[noreturn]] void fatal(std::string_view message);

}  // namespace veltrum::app
