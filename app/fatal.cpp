#include "app/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace veltrum::app {

void fatal(std::string_view message) {
    std::string line(message);
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    // Nothing is saved or retried; the engine's helper processes end with their parent.
    std::_Exit(kFatalExitCode);
}

}  // namespace veltrum::app
