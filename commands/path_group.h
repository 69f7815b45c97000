#pragma once

// The "path" group: the user's well-known folders and text operations on paths. Nothing here
// touches the disk: folders are looked up through the platform layer on every call (so a folder
// the user moved is found at its new place) and never created. The path algebra is the one the
// platform names in its traits: POSIX on Linux, Windows on Windows.

#include <memory>
#include <optional>
#include <string>

#include "bridge/command_group.h"
#include "platform/system.h"

namespace veltrum::commands {

inline constexpr const char* kUnknownPath = "unknown path";
inline constexpr const char* kCurrentDirFailure = "failed to read current dir: ";

// The base directories by the numbers page script knows (BaseDirectory).
enum class BaseDirectory {
    Audio = 1,
    Cache,
    Config,
    Data,
    LocalData,
    Document,
    Download,
    Picture,
    Public,
    Video,
    Resource,
    Temp,
    AppConfig,
    AppData,
    AppLocalData,
    AppCache,
    AppLog,
    Desktop,
    Executable,
    Font,
    Home,
    Runtime,
    Template,
};

// The folder of `directory`, or nothing when the system has none. `identifier` names the
// application's own folders.
std::optional<std::string> base_directory(BaseDirectory directory, platform::System& system,
                                          const std::string& identifier);

bridge::CommandGroup make_path_group(const std::shared_ptr<platform::System>& system,
                                     const std::string& identifier,
                                     std::optional<std::string> script = std::nullopt);

}  // namespace veltrum::commands
