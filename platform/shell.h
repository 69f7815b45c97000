#pragma once

// Handing addresses and paths to the desktop: the user's default handler, a named program, or
// the file manager. Every member may be called from any thread; each blocks until the launch
// call itself has returned and never waits for the launched program.

#include <memory>
#include <optional>
#include <string>

namespace veltrum::platform {

// Why a launch failed: the system's message and its error code (an errno value where the
// failure has one).
struct ShellFailure {
    std::string message;
    int code = 0;
};

// Nothing on success.
using ShellOutcome = std::optional<ShellFailure>;

class Shell {
public:
    virtual ~Shell() = default;

    // Starts `program`, found on the program search path, with `argument` as its one and only
    // argument: directly, never through a command interpreter, and detached (no handle is kept
    // and no zombie is left behind).
    virtual ShellOutcome launch_program(const std::string& program,
                                        const std::string& argument) = 0;

    // True when `path` names an existing directory that is not itself a symbolic link.
    virtual bool is_plain_directory(const std::string& path) = 0;

    // Shows the directory `path` in the user's file manager, or with the default handler for
    // folders when no file manager offers itself.
    virtual ShellOutcome show_folder(const std::string& path) = 0;

    // Opens an address (anything with a URI scheme) or a file-system path with the handler the
    // user chose for its scheme or file type.
    virtual ShellOutcome open_default(const std::string& target) = 0;
};

// The platform's shell. Implemented by the backend.
std::shared_ptr<Shell> create_shell();

}  // namespace veltrum::platform
