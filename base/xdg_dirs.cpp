/*
 * Finds a user's folders from environment variables, the home folder and, for folders such as the
 * desktop or music, the entries of user-dirs.dirs. `find` picks the rule for each folder: a
 * variable with a default below home, a variable alone, or a lookup that reads and parses the file
 * in the config folder. All system access goes through the `Environment` passed in, and no state
 * is kept between calls. A folder that cannot be determined is an empty optional, and no lookup
 * checks that the folder exists.
 */
#include "base/xdg_dirs.h"

#include <fstream>

namespace veltrum::xdg {
namespace {

// Adds a slash only where one is missing, so a home of "/" gives "/.config" and not "//.config".
std::string below(std::string_view folder, std::string_view relative) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += relative;
    return path;
}

std::optional<std::string> home(const Environment& environment) {
    auto value = environment.variable("HOME");
    if (value && !value->empty()) {
        return value;
    }
    auto account = environment.account_home();
    if (account && !account->empty()) {
        return account;
    }
    return std::nullopt;
}

// A base directory variable, or the default below the home folder. The conventions say a
// relative value is invalid and must be ignored, and an empty one counts as unset.
std::optional<std::string> base_folder(const Environment& environment, std::string_view name,
                                       std::string_view home_relative) {
    auto value = environment.variable(name);
    if (value && value->starts_with('/')) {
        return value;
    }
    // Home is looked up only once the variable has been rejected, so an absolute variable works
    // even for a user with no known home.
    auto user_home = home(environment);
    if (!user_home) {
        return std::nullopt;
    }
    return below(*user_home, home_relative);
}

// Null means the folder has no entry in user-dirs.dirs. `user_dir` passes the result straight to a
// map lookup that builds a string from it, so it must be called only for the eight folders listed
// here, as `find` does.
const char* user_dirs_key(Folder folder) {
    switch (folder) {
        case Folder::Desktop:
            return "XDG_DESKTOP_DIR";
        case Folder::Download:
            return "XDG_DOWNLOAD_DIR";
        case Folder::Template:
            return "XDG_TEMPLATES_DIR";
        case Folder::Public:
            return "XDG_PUBLICSHARE_DIR";
        case Folder::Document:
            return "XDG_DOCUMENTS_DIR";
        case Folder::Music:
            return "XDG_MUSIC_DIR";
        case Folder::Picture:
            return "XDG_PICTURES_DIR";
        case Folder::Video:
            return "XDG_VIDEOS_DIR";
        default:
            return nullptr;
    }
}

// user-dirs.dirs is written by xdg-user-dirs-update and stays small; a larger file is not one.
constexpr std::size_t kUserDirsLimit = std::size_t{64} * 1024;

std::optional<std::string> user_dir(Folder folder, const Environment& environment) {
    auto user_home = home(environment);
    auto config = base_folder(environment, "XDG_CONFIG_HOME", ".config");
    // Home is required even when XDG_CONFIG_HOME is absolute, because entries in the file may
    // start with "$HOME".
    if (!user_home || !config) {
        return std::nullopt;
    }
    auto text = environment.read_file(below(*config, "user-dirs.dirs"));
    if (!text || text->size() > kUserDirsLimit) {
        return std::nullopt;
    }
    auto entries = parse_user_dirs(*text, *user_home);
    auto found = entries.find(user_dirs_key(folder));
    if (found == entries.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// One line: KEY = "VALUE", where VALUE is "$HOME" or "$HOME/..." or an absolute path, with
// backslash escapes. Answers false for anything else.
bool parse_line(std::string_view line, std::string_view home, std::string& key,
                std::string& value) {
    std::size_t at = 0;
    while (at < line.size() && is_space(line[at])) {
        ++at;
    }
    if (at == line.size() || line[at] == '#') {
        return false;
    }
    std::size_t key_begin = at;
    while (at < line.size() && !is_space(line[at]) && line[at] != '=') {
        ++at;
    }
    key = std::string(line.substr(key_begin, at - key_begin));
    // `key` is already written when a line is refused here or later, so a caller may use the
    // outputs only after true.
    if (!key.starts_with("XDG_") || !key.ends_with("_DIR")) {
        return false;
    }
    while (at < line.size() && is_space(line[at])) {
        ++at;
    }
    if (at == line.size() || line[at] != '=') {
        return false;
    }
    ++at;
    while (at < line.size() && is_space(line[at])) {
        ++at;
    }
    if (at == line.size() || line[at] != '"') {
        return false;
    }
    ++at;
    std::string_view rest = line.substr(at);
    // The character after "$HOME" is checked so that a longer name such as "$HOMEDIR/x" is refused
    // and not expanded.
    if (rest.starts_with("$HOME") && (rest.size() == 5 || rest[5] == '/' || rest[5] == '"')) {
        value = home;
        // This leaves `at` on the slash or closing quote, so the loop below appends only what
        // follows the home folder. In the absolute case `at` stays put and the leading slash is
        // copied by the loop.
        at += 5;
    } else if (rest.starts_with('/')) {
        value.clear();
    } else {
        return false;
    }
    bool closed = false;
    for (; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') {
            closed = true;
            break;
        }
        // The escaped character is taken as it is, so \" adds a quote to the value and does not
        // close it. Text after the closing quote is ignored.
        if (c == '\\' && at + 1 < line.size()) {
            c = line[++at];
        }
        value += c;
    }
    if (!closed) {
        return false;
    }
    // With home "/home/u", the value "$HOME/" ends as "/home/u". The size test keeps a lone "/"
    // from becoming empty.
    while (value.size() > 1 && value.back() == '/') {
        value.pop_back();
    }
    return !value.empty();
}

}  // namespace

std::map<std::string, std::string> parse_user_dirs(std::string_view text, std::string_view home) {
    std::map<std::string, std::string> entries;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline; the rest is then set to empty, which ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::string key;
        std::string value;
        if (parse_line(line, home, key, value)) {
            // When a key occurs twice, the later line wins.
            entries[key] = value;
        }
    }
    return entries;
}

std::optional<std::string> find(Folder folder, const Environment& environment) {
    switch (folder) {
        case Folder::Home:
            return home(environment);
        case Folder::Data:
            return base_folder(environment, "XDG_DATA_HOME", ".local/share");
        case Folder::Config:
            return base_folder(environment, "XDG_CONFIG_HOME", ".config");
        case Folder::Cache:
            return base_folder(environment, "XDG_CACHE_HOME", ".cache");
        // There is no default here: an unset, empty or relative value gives nothing.
        case Folder::Runtime: {
            auto value = environment.variable("XDG_RUNTIME_DIR");
            if (value && value->starts_with('/')) {
                return value;
            }
            return std::nullopt;
        }
        case Folder::Temp: {
            auto value = environment.variable("TMPDIR");
            if (value && !value->empty()) {
                return value;
            }
            return std::string("/tmp");
        }
        case Folder::Executable: {
            auto user_home = home(environment);
            return user_home ? std::optional(below(*user_home, ".local/bin")) : std::nullopt;
        }
        // Built on the data folder, so it moves along with XDG_DATA_HOME.
        case Folder::Font: {
            auto data = base_folder(environment, "XDG_DATA_HOME", ".local/share");
            return data ? std::optional(below(*data, "fonts")) : std::nullopt;
        }
        case Folder::Desktop:
        case Folder::Download:
        case Folder::Template:
        case Folder::Public:
        case Folder::Document:
        case Folder::Music:
        case Folder::Picture:
        case Folder::Video:
            return user_dir(folder, environment);
    }
    return std::nullopt;
}

std::optional<std::string> read_small_file(const std::string& path, std::size_t limit) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    // A final short block makes `read` fail although bytes arrived, so `gcount` must be tested
    // too. A file of 5000 bytes comes as 4096 and then 904; the next read gets 0 and ends the
    // loop.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(file.gcount()));
        // Checking after each block stops a huge or endless file early, with at most one block
        // held beyond the limit. A file of exactly `limit` bytes is accepted.
        if (text.size() > limit) {
            return std::nullopt;
        }
    }
    // Reaching the end also sets the fail state, so only `bad` tells a real read error from a
    // normal end.
    if (file.bad()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace veltrum::xdg
