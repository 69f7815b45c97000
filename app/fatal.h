#pragma once

#include <string_view>

namespace veltrum::app {

// The exit code of a failed start or of any other fatal error.
inline constexpr int kFatalExitCode = 101;

// Writes `message` as one line to the error stream and ends the process with 101. No dialog.
// Line breaks inside the message are flattened so that it stays one line. Allocates nothing,
// so it works when memory ran out. If a second thread ends the program at the same time, its
// line is not written: the first one's is the report.
[[noreturn]] void fatal(std::string_view message);

// Routes every error that would end the program through fatal(): an exception that escapes a
// callback of the event loop, a worker thread or a noexcept function, and any other call of
// std::terminate. The line is "unrecoverable error: " and the exception's message. Installed
// first thing at start-up.
void install_terminate_handler();

}  // namespace veltrum::app
