#pragma once

// The user's folders on a free desktop, by the XDG base directory and user directory
// conventions. Portable code over an injected environment, so that it is tested with a fake
// one; the platform layer passes the real variables and files. Nothing is cached and nothing is
// created: every lookup reads the current environment and the current user-dirs.dirs.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace veltrum::xdg {

// What a lookup reads from the system.
class Environment {
public:
    virtual ~Environment() = default;
    // The value of an environment variable, or nothing when it is not set.
    virtual std::optional<std::string> variable(std::string_view name) const = 0;
    // The home folder from the user database, used only when $HOME is unset or empty.
    virtual std::optional<std::string> account_home() const = 0;
    // The text of a file, or nothing when it cannot be read.
    virtual std::optional<std::string> read_file(const std::string& path) const = 0;
};

enum class Folder {
    Home,        // $HOME
    Data,        // $XDG_DATA_HOME or ~/.local/share
    Config,      // $XDG_CONFIG_HOME or ~/.config
    Cache,       // $XDG_CACHE_HOME or ~/.cache
    Runtime,     // $XDG_RUNTIME_DIR, none when unset
    Temp,        // $TMPDIR or /tmp
    Executable,  // ~/.local/bin
    Font,        // the data folder + /fonts
    // From user-dirs.dirs in the config folder; none when the file does not name them.
    Desktop,
    Download,
    Template,
    Public,
    Document,
    Music,
    Picture,
    Video,
};

std::optional<std::string> find(Folder folder, const Environment& environment);

// The entries of a user-dirs.dirs text, by variable name ("XDG_DESKTOP_DIR"), with "$HOME"
// expanded to `home`. Lines that do not follow the file's format are skipped.
std::map<std::string, std::string> parse_user_dirs(std::string_view text, std::string_view home);

// The file reader of the real environment: the text of `path` up to `limit` bytes, nothing
// when the file cannot be read or is larger.
std::optional<std::string> read_small_file(const std::string& path, std::size_t limit);

}  // namespace veltrum::xdg
