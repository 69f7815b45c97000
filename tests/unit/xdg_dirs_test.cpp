/*
 * Checks how a folder is looked up from environment variables, the account's home and the
 * user-dirs.dirs file. Each lookup goes through find with a fake environment whose maps the tests
 * fill in, so the real machine has no influence. Base folders come from a variable or a default
 * below the home folder; the user folders come only from the file, which is itself searched for in
 * the config folder.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "base/xdg_dirs.h"

namespace veltrum::xdg {
namespace {

// Answers from public maps that a test can change between two lookups. A name or path that is not
// in its map gives nullopt, which stands for an unset variable or an absent file.
class FakeEnvironment final : public Environment {
public:
    std::optional<std::string> variable(std::string_view name) const override {
        auto found = variables.find(std::string(name));
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::string> account_home() const override { return account; }
    std::optional<std::string> read_file(const std::string& path) const override {
        ++reads;
        auto found = files.find(path);
        return found == files.end() ? std::nullopt : std::optional(found->second);
    }

    std::map<std::string, std::string> variables;
    std::map<std::string, std::string> files;
    // Set by default, so a test that wants no home at all has to clear this as well as leave HOME
    // out.
    std::optional<std::string> account = "/var/account";
    mutable int reads = 0;
};

// One lookup: the variables to set, the folder to ask for and the path expected, with nullopt for
// a folder that must not be found.
struct FolderCase {
    const char* what;
    std::map<std::string, std::string> variables;
    Folder folder;
    std::optional<std::string> expected;
};

TEST(XdgDirs, BaseFoldersFollowTheVariablesOrTheirDefaults) {
    const std::map<std::string, std::string> home = {{"HOME", "/home/u"}};
    // Adds HOME to a case's own variables. insert keeps a key that is already there, so a HOME
    // given by the case would win.
    auto with = [&](std::map<std::string, std::string> more) {
        more.insert(home.begin(), home.end());
        return more;
    };
    // An empty or relative XDG value counts as unset and the default applies. Runtime has no
    // default, so the same input gives nullopt there. Joining never doubles a slash: "/d/" gives
    // "/d/fonts", and a home of "/" gives "/.config".
    const FolderCase cases[] = {
        {"home", home, Folder::Home, "/home/u"},
        {"home from the account when HOME is unset", {}, Folder::Home, "/var/account"},
        {"home from the account when HOME is empty", {{"HOME", ""}}, Folder::Home, "/var/account"},
        {"data default", home, Folder::Data, "/home/u/.local/share"},
        {"data set", with({{"XDG_DATA_HOME", "/d"}}), Folder::Data, "/d"},
        {"data relative is ignored", with({{"XDG_DATA_HOME", "rel/d"}}), Folder::Data,
         "/home/u/.local/share"},
        {"data empty is unset", with({{"XDG_DATA_HOME", ""}}), Folder::Data,
         "/home/u/.local/share"},
        {"config default", home, Folder::Config, "/home/u/.config"},
        {"config set", with({{"XDG_CONFIG_HOME", "/c"}}), Folder::Config, "/c"},
        {"config relative", with({{"XDG_CONFIG_HOME", "./c"}}), Folder::Config, "/home/u/.config"},
        {"cache default", home, Folder::Cache, "/home/u/.cache"},
        {"cache set", with({{"XDG_CACHE_HOME", "/k"}}), Folder::Cache, "/k"},
        {"runtime unset", home, Folder::Runtime, std::nullopt},
        {"runtime set", with({{"XDG_RUNTIME_DIR", "/run/user/1"}}), Folder::Runtime, "/run/user/1"},
        {"runtime relative", with({{"XDG_RUNTIME_DIR", "run"}}), Folder::Runtime, std::nullopt},
        {"temp default", home, Folder::Temp, "/tmp"},
        {"temp set", with({{"TMPDIR", "/scratch"}}), Folder::Temp, "/scratch"},
        {"executable", home, Folder::Executable, "/home/u/.local/bin"},
        {"font follows the data folder", with({{"XDG_DATA_HOME", "/d/"}}), Folder::Font,
         "/d/fonts"},
        {"root home is not doubled", {{"HOME", "/"}}, Folder::Config, "/.config"},
    };
    for (const auto& c : cases) {
        FakeEnvironment environment;
        environment.variables = c.variables;
        EXPECT_EQ(find(c.folder, environment), c.expected) << c.what;
    }
}

TEST(XdgDirs, NoHomeMeansNoFolderBelowIt) {
    FakeEnvironment environment;
    environment.account = std::nullopt;
    EXPECT_EQ(find(Folder::Home, environment), std::nullopt);
    EXPECT_EQ(find(Folder::Data, environment), std::nullopt);
    EXPECT_EQ(find(Folder::Desktop, environment), std::nullopt);
    // An absolute value needs no home folder, so Data is found although Home is still unknown.
    environment.variables["XDG_DATA_HOME"] = "/d";
    EXPECT_EQ(find(Folder::Data, environment), "/d");
}

TEST(XdgDirs, UserFoldersComeFromUserDirsInTheConfigFolder) {
    FakeEnvironment environment;
    environment.variables = {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}};
    // Absent file: none of the user folders is known.
    EXPECT_EQ(find(Folder::Download, environment), std::nullopt);

    // Each line tries one rule of the format: a trailing slash is dropped, blanks around the name
    // and the equals sign and a carriage return at the end are accepted, and escaped quotes are
    // unescaped. A line that cannot be used affects only its own folder.
    environment.files["/cfg/user-dirs.dirs"] =
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_DOWNLOAD_DIR=\"$HOME/Down loads/\"\n"
        "  XDG_DOCUMENTS_DIR = \"/srv/docs\"\r\n"
        "XDG_MUSIC_DIR=\"$HOME\"\n"
        "XDG_PICTURES_DIR=\"$HOME/Bilder \\\"neu\\\"\"\n"
        "XDG_VIDEOS_DIR=\"relative/videos\"\n"
        "XDG_TEMPLATES_DIR=\"$HOMEWORK/t\"\n"
        "XDG_PUBLICSHARE_DIR=\"$HOME/Public\n";
    const std::pair<Folder, std::optional<std::string>> expected[] = {
        {Folder::Desktop, "/home/u/Desktop"},
        {Folder::Download, "/home/u/Down loads"},
        {Folder::Document, "/srv/docs"},
        {Folder::Music, "/home/u"},  // a folder pointed at the home folder is "disabled" but real
        {Folder::Picture, "/home/u/Bilder \"neu\""},
        {Folder::Video, std::nullopt},     // neither $HOME-relative nor absolute
        {Folder::Template, std::nullopt},  // $HOMEWORK is not $HOME
        {Folder::Public, std::nullopt},    // the quote never closes
    };
    for (const auto& [folder, path] : expected) {
        EXPECT_EQ(find(folder, environment), path) << static_cast<int>(folder);
    }

    // Read again on every call: a folder the user moved is found at its new place.
    environment.files["/cfg/user-dirs.dirs"] = "XDG_DESKTOP_DIR=\"/elsewhere\"\n";
    EXPECT_EQ(find(Folder::Desktop, environment), "/elsewhere");
}

TEST(XdgDirs, UserDirsFollowsTheConfigDefaultAndIgnoresHugeFiles) {
    FakeEnvironment environment;
    environment.variables = {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "not/absolute"}};
    // The relative XDG_CONFIG_HOME is ignored here too, so the file is read from the default
    // config folder. Its last line counts even without a newline.
    environment.files["/home/u/.config/user-dirs.dirs"] = "XDG_VIDEOS_DIR=\"$HOME/V\"";
    EXPECT_EQ(find(Folder::Video, environment), "/home/u/V");

    // The entry at the top is well formed, yet nothing is found: a file of just over 1 MiB (25
    // bytes plus 1,048,576) is refused as a whole, not read up to a limit.
    environment.files["/home/u/.config/user-dirs.dirs"] =
        "XDG_VIDEOS_DIR=\"$HOME/V\"\n" + std::string(1 << 20, '#');
    EXPECT_EQ(find(Folder::Video, environment), std::nullopt);
}

}  // namespace
}  // namespace veltrum::xdg
