/*
 * Drives the path command group through a fake bridge and compares the exact text that comes back
 * for each command. PathRig registers the group against a fake system with fixed folders and
 * grants its commands; the tests then send JSON payloads through call(), which folds success and
 * failure into one string. The rig and the group share the fake system, so a test can change it
 * after registration, as the current-folder test does. The Windows test builds its own system and
 * bridge, and sets the path style before the group is made.
 */
#include "commands/path_group.h"

#include <gtest/gtest.h>

#include "tests/fake/fake_bridge.h"

namespace veltrum::commands {
namespace {

using platform::KnownFolder;

// Becomes the last segment of directories 13 to 16 in the expected answers, and comes before
// "logs" in 17.
constexpr const char* kIdentifier = "no.kestrelwerk.veltrum";

struct PathRig {
    PathRig() {
        // Data and LocalData hold the same path, which is why directories 4 and 5, and also 14 and
        // 15, answer alike below.
        system->folders = {
            {KnownFolder::Audio, "/h/Music"},
            {KnownFolder::Cache, "/h/.cache"},
            {KnownFolder::Config, "/h/.config"},
            {KnownFolder::Data, "/h/.local/share"},
            {KnownFolder::LocalData, "/h/.local/share"},
            {KnownFolder::Document, "/h/Docs"},
            {KnownFolder::Download, "/h/Down"},
            {KnownFolder::Picture, "/h/Pics"},
            {KnownFolder::Public, "/h/Pub"},
            {KnownFolder::Video, "/h/Vid"},
            {KnownFolder::Desktop, "/h/Desk"},
            {KnownFolder::Executable, "/h/.local/bin"},
            {KnownFolder::Font, "/h/.local/share/fonts"},
            {KnownFolder::Home, "/h"},
            {KnownFolder::Template, "/h/Tpl"},
        };
        // Directory 11 answers this path as it stands; no last segment is cut off.
        system->executable = "/opt/veltrum";
        system->temp = "/tmp";
        system->current = "/work";
        // The result is true when registration failed. This has to be EXPECT, because ASSERT
        // expands to a return statement that a constructor cannot hold.
        EXPECT_FALSE(rig.store->register_group(make_path_group(system, kIdentifier), nullptr));
        for (const char* command : {"resolve_directory", "resolve", "normalize", "join", "dirname",
                                    "extname", "basename", "is_absolute"}) {
            // The grant must be the same key that call() sends, or the answer would be a refusal
            // instead of a result.
            rig.policy->granted.insert(std::string("plugin:path|") + command);
        }
    }

    // The answer's text: JSON text on success, the rejection's text on failure (prefixed "!").
    std::string call(const std::string& command, Json payload) {
        auto answer = rig.call("plugin:path|" + command, std::move(payload));
        // A missing answer gets a text of its own, so it fails the comparison instead of being
        // dereferenced.
        if (!answer) {
            return "(no answer)";
        }
        std::string text = fake::answer_text(*answer);
        return answer->kind() == bridge::InvokeAnswer::Kind::Failure ? "!" + text : text;
    }

    // The initializer creates the system before the constructor body fills it.
    std::shared_ptr<fake::FakeSystem> system = std::make_shared<fake::FakeSystem>();
    fake::BridgeRig rig;
};

// Directories 13 to 16 are a base folder plus the identifier. Directory 17 adds "logs" as well:
// "/h/.local/share", then the identifier, then "logs". The Windows test sets only LocalData and
// still resolves 17, so that is the folder it builds on.
TEST(PathGroup, ResolvesEveryBaseDirectory) {
    PathRig rig;
    // Runtime has no folder in the fake system: "unknown path".
    const std::pair<int, std::string> expected[] = {
        {1, "\"/h/Music\""},
        {2, "\"/h/.cache\""},
        {3, "\"/h/.config\""},
        {4, "\"/h/.local/share\""},
        {5, "\"/h/.local/share\""},
        {6, "\"/h/Docs\""},
        {7, "\"/h/Down\""},
        {8, "\"/h/Pics\""},
        {9, "\"/h/Pub\""},
        {10, "\"/h/Vid\""},
        {11, "\"/opt/veltrum\""},
        {12, "\"/tmp\""},
        {13, "\"/h/.config/no.kestrelwerk.veltrum\""},
        {14, "\"/h/.local/share/no.kestrelwerk.veltrum\""},
        {15, "\"/h/.local/share/no.kestrelwerk.veltrum\""},
        {16, "\"/h/.cache/no.kestrelwerk.veltrum\""},
        {17, "\"/h/.local/share/no.kestrelwerk.veltrum/logs\""},
        {18, "\"/h/Desk\""},
        {19, "\"/h/.local/bin\""},
        {20, "\"/h/.local/share/fonts\""},
        {21, "\"/h\""},
        {22, "!unknown path"},
        {23, "\"/h/Tpl\""},
    };
    for (const auto& [number, text] : expected) {
        EXPECT_EQ(rig.call("resolve_directory", {{"directory", number}}), text) << number;
    }
}

// Only directory 11 rewrites the appended path: "." is dropped, ".." turns into "_up_" and a
// leading root into "_root_". So "./a/../b" gives "a/_up_/b", with "a" kept because ".." is
// replaced and not resolved.
TEST(PathGroup, AppendsThePathAndKeepsTheProgramFolderClosed) {
    PathRig rig;
    const std::tuple<int, Json, std::string> cases[] = {
        {21, "docs/a.txt", "\"/h/docs/a.txt\""},
        {21, "/etc/passwd", "\"/etc/passwd\""},  // an absolute path replaces the base
        {21, "../x", "\"/h/../x\""},             // appended, not normalized
        {21, nullptr, "\"/h\""},
        {11, "../x", "\"/opt/veltrum/_up_/x\""},
        {11, "/etc/passwd", "\"/opt/veltrum/_root_/etc/passwd\""},
        {11, "./a/../b", "\"/opt/veltrum/a/_up_/b\""},
        {22, "x", "!unknown path"},
    };
    for (const auto& [number, path, text] : cases) {
        Json payload = {{"directory", number}};
        // A null row leaves the key out altogether, so it covers a missing path, not a null one.
        if (!path.is_null()) {
            payload["path"] = path;
        }
        EXPECT_EQ(rig.call("resolve_directory", payload), text) << number << " " << path;
    }
}

TEST(PathGroup, RefusesDirectoriesOutsideTheEnumeration) {
    PathRig rig;
    // Follows a number that is not in the enumeration. A wrong type or a missing key is reported
    // without it.
    const std::string listing =
        ", expected one of: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, "
        "20, 21, 22, 23";
    const std::string prefix = "!invalid args `directory` for command `resolve_directory`: ";
    EXPECT_EQ(rig.call("resolve_directory", {{"directory", 0}}),
              prefix + "invalid value: 0" + listing);
    // As parsed from the page's text, where 0 is held as an unsigned number.
    EXPECT_EQ(rig.call("resolve_directory", Json::parse(R"({"directory":0})")),
              prefix + "invalid value: 0" + listing);
    EXPECT_EQ(rig.call("resolve_directory", {{"directory", 24}}),
              prefix + "invalid value: 24" + listing);
    EXPECT_EQ(rig.call("resolve_directory", {{"directory", -1}}),
              prefix + "invalid value: -1" + listing);
    // A fraction is still a number, so it fails as a value, while the string "1" below fails as a
    // type.
    EXPECT_EQ(rig.call("resolve_directory", {{"directory", 1.5}}),
              prefix + "invalid value: 1.5" + listing);
    EXPECT_EQ(rig.call("resolve_directory", {{"directory", "1"}}),
              prefix + "type must be number, but is string");
    EXPECT_EQ(rig.call("resolve_directory", Json::object()),
              "!invalid args `directory` for command `resolve_directory`: command "
              "resolve_directory missing required key directory");
    EXPECT_EQ(rig.call("resolve_directory", {{"directory", 21}, {"path", 5}}),
              "!invalid args `path` for command `resolve_directory`: type must be string, but is "
              "number");
}

// Join normalizes its result: "a", "b/" and "../c" make "a/b/../c", which becomes "a/c". Resolve
// does the same starting from the current folder, so "x" and "../y" give "/work/y". Normalize
// keeps a trailing slash. A leading dot does not start an extension, and a final ".." is no
// basename.
TEST(PathGroup, AnswersTheTextOperationsAndTheirFailures) {
    PathRig rig;
    // The string with a zero byte is built with its length, as a plain literal would end at that
    // byte.
    const std::tuple<std::string, Json, std::string> cases[] = {
        {"join", {{"paths", Json::array({"a", "b/", "../c"})}}, "\"a/c\""},
        {"join", {{"paths", Json::array()}}, "\".\""},
        {"join",
         {{"paths", Json::array({"a", 1})}},
         "!invalid args `paths` for command `join`: type must be string, but is number"},
        {"resolve", {{"paths", Json::array({"x", "../y"})}}, "\"/work/y\""},
        {"resolve", {{"paths", Json::array()}}, "\"/work\""},
        {"normalize", {{"path", "a/./b/../c/"}}, "\"a/c/\""},
        {"normalize", {{"path", std::string("a\0b", 3)}}, "\"a\\u0000b\""},
        {"dirname", {{"path", "/"}}, "!path does not have a parent"},
        {"dirname", {{"path", "/a/b.txt"}}, "\"/a\""},
        {"extname", {{"path", ".profile"}}, "!path does not have an extension"},
        {"extname", {{"path", "a.tar.gz"}}, "\"gz\""},
        {"basename", {{"path", "a/.."}}, "!path does not have a basename"},
        {"basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, "\"b\""},
        {"basename", {{"path", "/a/b.txt"}, {"ext", nullptr}}, "\"b.txt\""},
        {"is_absolute", {{"path", "/x"}}, "true"},
        {"is_absolute", {{"path", "C:\\x"}}, "false"},
        {"is_absolute", Json::object(),
         "!invalid args `path` for command `is_absolute`: command is_absolute missing required "
         "key path"},
    };
    for (const auto& [command, payload, text] : cases) {
        EXPECT_EQ(rig.call(command, payload), text) << command << " " << payload.dump();
    }
}

TEST(PathGroup, ReportsAnUnreadableCurrentFolderWithTheSystemsMessage) {
    PathRig rig;
    rig.system->current = std::nullopt;
    // The message changes between calls on one rig, so the answer has to take it from the system
    // each time.
    for (const char* message : {"No such file or directory", "Permission denied"}) {
        rig.system->current_error = message;
        EXPECT_EQ(rig.call("resolve", {{"paths", Json::array({"a"})}}),
                  std::string("!failed to read current dir: ") + message);
    }
}

// The expected texts are JSON inside C++ literals, so one backslash in a path is written as four.
TEST(PathGroup, SpeaksTheWindowsAlgebraWhenThePlatformDoes) {
    auto system = std::make_shared<fake::FakeSystem>();
    system->mutable_traits().path_style = platform::PlatformTraits::PathStyle::Windows;
    system->folders[KnownFolder::LocalData] = "C:\\Users\\u\\AppData\\Local";
    system->executable = "C:\\Program Files\\Veltrum";
    fake::BridgeRig rig;
    ASSERT_FALSE(rig.store->register_group(make_path_group(system, kIdentifier), nullptr));
    rig.policy->granted = {"plugin:path|resolve_directory", "plugin:path|join"};
    // Adds no failure mark, unlike PathRig::call, and needs an answer to be present because it
    // dereferences it directly.
    auto text = [&](const std::string& command, Json payload) {
        return fake::answer_text(*rig.call("plugin:path|" + command, std::move(payload)));
    };
    EXPECT_EQ(text("resolve_directory", {{"directory", 17}}),
              "\"C:\\\\Users\\\\u\\\\AppData\\\\Local\\\\no.kestrelwerk.veltrum\\\\logs\"");
    // The forward slash in "../x" counts as a separator here too, and the answer is written with
    // backslashes.
    EXPECT_EQ(text("resolve_directory", {{"directory", 11}, {"path", "../x"}}),
              "\"C:\\\\Program Files\\\\Veltrum\\\\_up_\\\\x\"");
    // "C:\" already ends in a separator, so join adds no second one.
    EXPECT_EQ(text("join", {{"paths", Json::array({"C:\\", "x"})}}), "\"C:\\\\x\"");
}

}  // namespace
}  // namespace veltrum::commands
