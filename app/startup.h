#pragma once

namespace veltrum::app {

// Brings the client up, runs the event loop until the last window is gone or the quit message
// arrives, and ends the process with the loop's exit code (0), or with 101 after a fatal
// failure that it reports in one line on the error stream. Does not return.
[[noreturn]] void run_application();

}  // namespace veltrum::app
