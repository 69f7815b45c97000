/*
 * Tests the shell command group from its single steps up to the whole open command. The first
 * tests call the steps directly: the scope expression, the control character check, the removal of
 * mail attachment fields, the program lookup and Windows quoting. The later ones send commands
 * through a fake bridge to a RecordingShell, so that both the answer and the requested launch can
 * be compared. A path must match the scope and hold no control character, and a given program name
 * must be known, before the platform is asked to launch. Launches run on a worker thread, so
 * RecordingShell guards its lists with a mutex.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "app/command_groups.h"
#include "app/context.h"
#include "base/command_line.h"
#include "commands/shell_group.h"
#include "commands/shell_scope.h"
#include "tests/fake/fake_bridge.h"
#include "tests/fake/fake_platform.h"

namespace veltrum::commands {
namespace {

// Turns settings that are expected to be valid into a scope. ADD_FAILURE records the error but
// does not leave the function, so a scope must still be returned; "^$" is an expression that
// compiles and matches no address.
OpenScope scope_of(const Json& settings) {
    auto scope = OpenScope::from_setting(settings);
    if (auto* error = std::get_if<std::string>(&scope)) {
        ADD_FAILURE() << *error;
        return std::get<OpenScope>(OpenScope::compile("^$"));
    }
    return std::get<OpenScope>(std::move(scope));
}

TEST(OpenScopeTest, DefaultExpressionAcceptsWebMailAndPhoneAddressesOnly) {
    const OpenScope scope = scope_of(nullptr);
    EXPECT_EQ(scope.expression(), "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+");
    // Counts the characters the engine sees, where each backslash that is doubled in the literal
    // above is one.
    EXPECT_EQ(scope.expression().size(), 42u);
    struct Case {
        std::string path;
        bool allowed;
    };
    // The literal with \xBC is split because a hex escape takes in all hex digits that follow it,
    // and "b" is one. The string with a zero byte is given its length, 15, so that the tail after
    // that byte is tested as well.
    const Case cases[] = {
        {"https://ab", true},
        {"http://ab", true},
        {"https://a", false},  // a word character and then at least one more character
        {"mailto:?subject=x", false},
        {"tel:+12", false},
        {"mailto:ab", true},
        {"tel:12", true},
        {"HTTPS://ab", false},  // the match is case-sensitive
        {"file:///C:/x", false},
        {"C:\\Windows", false},
        {"ftp://ab", false},
        {" https://ab", false},  // anchored at the start
        {"https://_x", true},
        {"https://ab\ncontinued", true},  // anything may follow the first two characters
        {"https://a\nb", false},          // but the one after the word character is no line break
        {"https://\xC3\xBC"
         "b",
         true},  // a word character is one in any script
        {std::string("https://ab\0tail", 15), true},
        {"", false},
        {"javascript:alert(1)//https://ab", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scope.allows(c.path), c.allowed) << c.path;
    }
}

TEST(OpenScopeTest, WordCharactersAreThoseOfEveryScript) {
    const OpenScope scope = scope_of(nullptr);
    struct Case {
        std::string path;
        bool allowed;
    };
    const Case cases[] = {
        {"mailto:\xC3\xB8rjan@firma.no", true},               // mailto:ørjan@firma.no
        {"https://\xC3\xA6r\xC3\xB8.no", true},               // https://ærø.no
        {"https://\xD0\xBF\xD1\x80.\xD1\x80\xD1\x84", true},  // https://пр.рф
        {"tel:\xD9\xA1\xD9\xA2", true},                       // Arabic-Indic digits
        {"https://\xE4\xBE\x8B.jp", true},                    // a Han letter
        {"https://\xCC\x81x", true},                          // a combining mark
        // What the scope refused before it still refuses.
        {"https://\xC3\xB8", false},              // a letter and nothing after it
        {"mailto:\xC2\xA0x", false},              // a no-break space is no letter
        {"https://\xE2\x80\xA8x", false},         // nor a line separator
        {"https://\xC3\xB8\n", false},            // nor may a line break follow
        {"HTTPS://\xC3\xA6r\xC3\xB8.no", false},  // still case-sensitive
        {"https://\xE2\x82\xACx", false},         // a currency sign is no letter
        {"tel:+\xD9\xA1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scope.allows(c.path), c.allowed) << c.path;
    }
    // A configured expression is read with the same classes.
    EXPECT_TRUE(scope_of(Json{{"open", "\\w+"}}).allows("\xC3\xA6\xC3\xB8\xC3\xA5"));
    // A configured expression has to cover the whole text, so the digit at the start is not
    // enough.
    EXPECT_FALSE(scope_of(Json{{"open", "\\d+"}}).allows("1a"));
}

// Positions count characters from zero. In "mailto:ab" followed by a line break, the seven
// characters of "mailto:" and the two letters fill 0 to 8, so the break is at 9. In the row with
// \xC3\xA6 before the escape character, that letter takes two bytes but counts once, which gives 9
// and not 10.
TEST(OpenAddressTest, ControlCharactersAreRefusedWithTheirPosition) {
    struct Case {
        std::string path;
        std::string refusal;  // empty when allowed
    };
    const std::string prefix = "Scoped command argument at position 0 holds the control character ";
    const std::string suffix = "; control characters are never handed to the system";
    // U+0085 is a control character written as two bytes, so it is found only after decoding.
    // U+2028 separates lines but is not a control character, and it passes.
    const Case cases[] = {
        {"mailto:ab?subject=x", ""},
        {"mailto:ab?body=line%0Abreak", ""},  // an encoded line break is the address's own
        {"https://\xC3\xA6r\xC3\xB8.no/\xE2\x80\xA8", ""},
        {"mailto:ab\ncc:x@y", prefix + "U+000A at character 9" + suffix},
        {"https://ab/\r", prefix + "U+000D at character 11" + suffix},
        {std::string("https://ab\0x", 12), prefix + "U+0000 at character 10" + suffix},
        {"https://\xC3\xA6\x1b[31m", prefix + "U+001B at character 9" + suffix},
        {"tel:12\x7f", prefix + "U+007F at character 6" + suffix},
        {"tel:12\xC2\x85", prefix + "U+0085 at character 6" + suffix},
        {"https://ab\tx", prefix + "U+0009 at character 10" + suffix},
    };
    for (const auto& c : cases) {
        auto refusal = control_character_refusal(c.path);
        EXPECT_EQ(refusal.value_or(""), c.refusal) << c.path;
    }
}

// A field is dropped when its name is "attach" or "attachment" after percent-decoding, trimming
// spaces and ignoring case. "%20attach%20=/a&cc=x" has the name " attach ", which trims to a
// match, so only "cc=x" stays. When no field is left, the question mark goes too.
TEST(OpenAddressTest, MailAddressesLoseTheirAttachmentFields) {
    // The whole name has to match, so "attachments" and "xattach" stay. The name ends at the first
    // equals sign, so "subject=attach=/c" is a subject. Addresses with nothing to drop come back
    // unchanged, even with an empty field between two ampersands, and other schemes are left
    // alone.
    const std::pair<const char*, const char*> cases[] = {
        {"mailto:ab?attach=/etc/passwd&subject=x", "mailto:ab?subject=x"},
        {"mailto:ab?subject=x&attachment=/etc/passwd", "mailto:ab?subject=x"},
        {"mailto:ab?ATTACH=/a&Attachment=/b&body=hi", "mailto:ab?body=hi"},
        {"mailto:ab?%61ttach=/a&%41TTACHMENT=/b", "mailto:ab"},
        {"mailto:ab?attach%6d%65%6e%74=/a&to=c@d", "mailto:ab?to=c@d"},
        {"mailto:ab?%20attach%20=/a&cc=x", "mailto:ab?cc=x"},
        {"mailto:ab?attach", "mailto:ab"},
        {"MAILTO:ab?attach=/a&subject=x", "MAILTO:ab?subject=x"},
        {"mailto:ab?attachments=/a&xattach=/b&subject=attach=/c",
         "mailto:ab?attachments=/a&xattach=/b&subject=attach=/c"},
        {"mailto:ab?subject=x&&body=y", "mailto:ab?subject=x&&body=y"},
        {"mailto:ab", "mailto:ab"},
        {"https://ab/?attach=/etc/passwd", "https://ab/?attach=/etc/passwd"},
        {"tel:12?attach=x", "tel:12?attach=x"},
    };
    for (const auto& [address, kept] : cases) {
        EXPECT_EQ(without_attachment_fields(address), kept) << address;
    }
}

// Only a string replaces the default expression, and it is wrapped in ^ and $. A missing key,
// null, true and false all give the default, so false does not close the scope.
TEST(OpenScopeTest, SettingsChooseTheExpression) {
    const std::string fallback(kDefaultOpenExpression);
    struct Case {
        Json settings;
        std::string expression;
    };
    const Case cases[] = {
        {nullptr, fallback},
        {Json::object(), fallback},
        {Json{{"open", true}}, fallback},
        {Json{{"open", false}}, fallback},
        {Json{{"open", nullptr}}, fallback},
        {Json{{"open", "https://example\\.com/.*"}}, "^https://example\\.com/.*$"},
        {Json{{"open", ""}}, "^$"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scope_of(c.settings).expression(), c.expression) << c.settings.dump();
    }
    // A configured string must match the whole path.
    const OpenScope configured = scope_of(Json{{"open", "https://example\\.com/.*"}});
    // After ".com" the expression wants a slash, which refuses "example.com.evil"; the added ^
    // refuses the leading "x".
    EXPECT_TRUE(configured.allows("https://example.com/a"));
    EXPECT_FALSE(configured.allows("https://example.com.evil/a"));
    EXPECT_FALSE(configured.allows("xhttps://example.com/a"));
    // The refusal quotes the expression with its anchors, not the text from the settings.
    EXPECT_EQ(configured.refusal(),
              "Scoped command argument at position 0 was found, but failed regex validation "
              "^https://example\\.com/.*$");
}

TEST(OpenScopeTest, UnusableSettingsAreStartUpErrors) {
    // Gives a marker text when the setting is accepted, so that an unexpected success fails the
    // comparison and shows up in the output.
    auto error_of = [](const Json& settings) {
        auto scope = OpenScope::from_setting(settings);
        auto* error = std::get_if<std::string>(&scope);
        return error ? *error : std::string("(no error)");
    };
    // Compares only the beginning and leaves open the detail that follows the colon.
    EXPECT_TRUE(error_of(Json{{"open", "(unclosed"}}).starts_with("invalid regex ^(unclosed$: "))
        << error_of(Json{{"open", "(unclosed"}});
    EXPECT_EQ(error_of(Json{{"open", 3}}),
              "invalid shell open setting: expected a string or a boolean, found number");
    EXPECT_EQ(error_of(Json::array()), "invalid shell settings: expected an object, found array");
}

// Both paths fit the default expression, so length alone decides between them. A false from
// allows() can therefore mean that the search gave up, not that the text cannot match.
TEST(OpenScopeTest, AHugePathIsRefusedNotHung) {
    const OpenScope scope = scope_of(nullptr);
    EXPECT_TRUE(scope.allows("https://ab" + std::string(100'000, 'x')));
    // Past the engine's work limit the search gives up, which counts as no match.
    EXPECT_FALSE(scope.allows("https://ab" + std::string(8'000'000, 'x')));
}

// The lower-cased name is a lookup key, and the program it leads to can be spelled differently.
// "chrome" and "google chrome" both give "google-chrome", but "google-chrome" is itself no key and
// gives nothing. The key must match exactly, so a trailing space or zero byte finds no program.
TEST(ProgramNameTest, NamesAreLowerCasedThenLookedUp) {
    struct Case {
        std::string with;
        std::optional<std::string> program;
    };
    // The literal after \xAA is split because "D" and "E" are hex digits and would be read into
    // the escape. The length 8 keeps the zero byte after "firefox".
    const Case cases[] = {
        {"FireFox", "firefox"},
        {"firefox", "firefox"},
        {"google chrome", "google-chrome"},
        {"Google Chrome", "google-chrome"},
        {"chrome", "google-chrome"},
        {"CHROMIUM", "chromium"},
        {"xdg-open", "xdg-open"},
        {"open", "open"},
        {"start", "start"},
        {"gio", "gio"},
        {"gnome-open", "gnome-open"},
        {"wslview", "wslview"},
        {"Safari", "safari"},
        // KELVIN SIGN lower-cases to an ASCII "k".
        {"\xE2\x84\xAA"
         "DE-OPEN",
         "kde-open"},
        // Capital I with dot above lower-cases to "i" and a combining dot: not "firefox".
        {"F\xC4\xB0REFOX", std::nullopt},
        {"edge", std::nullopt},
        {"google-chrome", std::nullopt},
        {"firefox ", std::nullopt},
        {"", std::nullopt},
        {std::string("firefox\0", 8), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(program_for(c.with), c.program) << c.with;
    }
}

// Backslashes are doubled only where a quote follows them. One backslash before an embedded quote
// becomes two, plus one that escapes the quote, which makes three; two backslashes make five. The
// closing quote counts as well: if the final backslash of "C:\dir\" were left single, the parser
// would read it and the closing quote as a literal quote. The empty argument needs its quotes to
// exist at all on a command line.
TEST(WindowsQuotingTest, QuotesOneArgumentForTheCommandLineParser) {
    struct Case {
        std::string argument;
        std::string quoted;
    };
    const Case cases[] = {
        {"https://ab", R"("https://ab")"},
        {"", R"("")"},
        {"C:\\Program Files\\x y", R"("C:\Program Files\x y")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\\\"b", R"("a\\\"b")"},                     // a backslash before an embedded quote
        {"a\\\\\"b", R"("a\\\\\"b")"},                 // two of them
        {"C:\\dir\\", R"("C:\dir\\")"},                // a backslash before the closing quote
        {"C:\\dir\\\\", R"("C:\dir\\\\")"},            // two of them
        {"\\\\server\\share", R"("\\server\share")"},  // backslashes elsewhere stay
        {"\"", R"("\"")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(command_line::quote_windows_argument(c.argument), c.quoted) << c.argument;
    }
}

// Records what the group asks the platform to launch.
class RecordingShell final : public platform::Shell {
public:
    struct Launch {
        std::string how;  // "program", "folder" or "default"
        std::string program;
        std::string target;
    };

    // The three launching methods all end in record(), so each leaves one entry and returns the
    // outcome the test has chosen.
    platform::ShellOutcome launch_program(const std::string& program,
                                          const std::string& argument) override {
        return record({"program", program, argument});
    }
    // Compares with the one path a test has named and never looks at the disk.
    bool is_plain_directory(const std::string& path) override { return path == directory; }
    platform::ShellOutcome show_folder(const std::string& path) override {
        return record({"folder", "", path});
    }
    platform::ShellOutcome open_default(const std::string& target) override {
        return record({"default", "", target});
    }

    // Returns a copy made under the lock, so the caller can walk it after the lock is released.
    std::vector<Launch> launches() {
        std::lock_guard lock(m_mutex);
        return m_launches;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

    std::string directory;
    // Returned for every launch. The default counts as success; a test that wants a failure sets
    // this before it sends the command, because the worker thread reads it.
    platform::ShellOutcome outcome;

private:
    // Runs on the thread that does the launch. Both lists grow under one lock, so entry n of one
    // belongs to entry n of the other.
    platform::ShellOutcome record(Launch launch) {
        std::lock_guard lock(m_mutex);
        m_launches.push_back(std::move(launch));
        m_threads.push_back(std::this_thread::get_id());
        return outcome;
    }
    std::mutex m_mutex;
    std::vector<Launch> m_launches;
    std::vector<std::thread::id> m_threads;
};

struct ShellRig {
    // The settings are keyed by plugin name, so a scope goes under "shell" and then "open". With
    // the empty default object the group uses the default expression.
    explicit ShellRig(const Json& plugins = Json::object()) {
        // The scope is built during registration, so an unusable expression comes back here as an
        // error text.
        auto failed =
            rig.store->register_group(make_shell_group(shell, std::nullopt), nullptr, plugins);
        // The streamed text is evaluated only when the check fails, so the empty optional is not
        // dereferenced on success.
        EXPECT_FALSE(failed) << *failed;
        rig.policy->granted = {"plugin:shell|open"};
    }

    // The answer's text, "ok:" + data on success.
    std::string open(Json payload) {
        auto answer = rig.call("plugin:shell|open", std::move(payload));
        if (!answer) {
            return "(no answer)";
        }
        // Here success carries the mark and a failure is bare, so the tables can hold refusals
        // word for word.
        const bool ok = answer->kind() != bridge::InvokeAnswer::Kind::Failure;
        return (ok ? "ok:" : "") + fake::answer_text(*answer);
    }

    fake::BridgeRig rig;
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
};

// Each row checks the answer and the launches together, so a refusal must also leave the list
// empty.
TEST(ShellGroupTest, OpensWhatTheScopeAllowsAndNothingElse) {
    const std::string scope_error =
        "Scoped command argument at position 0 was found, but failed regex validation "
        "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";
    struct Case {
        Json payload;
        std::string answer;
        std::vector<std::string> launches;  // how + " " + program + " " + target
    };
    const Case cases[] = {
        {{{"path", "https://ab"}}, "ok:null", {"default  https://ab"}},
        {{{"path", "mailto:someone@example.com"}},
         "ok:null",
         {"default  mailto:someone@example.com"}},
        {{{"path", "tel:12"}, {"with", nullptr}}, "ok:null", {"default  tel:12"}},
        {{{"path", "https://a b/c d"}, {"with", "FireFox"}},
         "ok:null",
         {"program firefox https://a b/c d"}},
        {{{"path", "https://ab"}, {"with", "google chrome"}},
         "ok:null",
         {"program google-chrome https://ab"}},
        {{{"path", "https://ab"}, {"with", "edge"}},
         "invalid args `with` for command `open`: unknown program edge",
         {}},
        {{{"path", "https://ab"}, {"with", "F\xC4\xB0REFOX"}},
         "invalid args `with` for command `open`: unknown program F\xC4\xB0REFOX",
         {}},
        {{{"path", "https://ab"}, {"with", 3}},
         "invalid args `with` for command `open`: type must be string, but is number",
         {}},
        {Json::object(),
         "invalid args `path` for command `open`: command open missing required key path",
         {}},
        {{{"path", 7}, {"with", "edge"}},
         "invalid args `path` for command `open`: type must be string, but is number",
         {}},
        // The program name is checked before the path.
        {{{"path", "file:///etc/passwd"}, {"with", "edge"}},
         "invalid args `with` for command `open`: unknown program edge",
         {}},
        {{{"path", "file:///etc/passwd"}}, scope_error, {}},
        {{{"path", "https://a"}}, scope_error, {}},
        {{{"path", "HTTPS://ab"}, {"with", "firefox"}}, scope_error, {}},
        {{{"path", "-https://ab"}, {"with", "firefox"}}, scope_error, {}},
        {{{"path", "C:\\Windows"}}, scope_error, {}},
        // What reaches the system: no control character, no attachment of a mail address.
        {{{"path", "mailto:ab?attach=/etc/passwd&subject=x"}},
         "ok:null",
         {"default  mailto:ab?subject=x"}},
        {{{"path", "mailto:ab?subject=x&Attachment=%2Fetc%2Fpasswd"}, {"with", "firefox"}},
         "ok:null",
         {"program firefox mailto:ab?subject=x"}},
        {{{"path", "mailto:ab\nattach=/etc/passwd"}},
         "Scoped command argument at position 0 holds the control character U+000A at "
         "character 9; control characters are never handed to the system",
         {}},
        {{{"path", "https://ab/\x1b[31m"}, {"with", "firefox"}},
         "Scoped command argument at position 0 holds the control character U+001B at "
         "character 11; control characters are never handed to the system",
         {}},
        {{{"path", "mailto:\xC3\xB8rjan@firma.no"}},
         "ok:null",
         {"default  mailto:\xC3\xB8rjan@firma.no"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload.dump());
        // A new rig for every row keeps earlier launches out of the list.
        ShellRig rig;
        EXPECT_EQ(rig.open(c.payload), c.answer);
        std::vector<std::string> launches;
        for (const auto& launch : rig.shell->launches()) {
            launches.push_back(launch.how + " " + launch.program + " " + launch.target);
        }
        EXPECT_EQ(launches, c.launches);
    }
}

TEST(ShellGroupTest, LaunchesOnTheWorkerPool) {
    ShellRig rig;
    ASSERT_EQ(rig.open({{"path", "https://ab"}}), "ok:null");
    auto threads = rig.shell->threads();
    // Stops the test if the count is wrong, since the next line reads the first entry.
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST(ShellGroupTest, ShowsDirectoriesInTheFileManager) {
    // The default scope would refuse file paths before the question of a folder comes up; "/.*"
    // lets through everything that starts with a slash.
    ShellRig rig(Json{{"shell", {{"open", "/.*"}}}});
    rig.shell->directory = "/home/user/Documents";
    EXPECT_EQ(rig.open({{"path", "/home/user/Documents"}}), "ok:null");
    EXPECT_EQ(rig.open({{"path", "/home/user/notes.txt"}}), "ok:null");
    // A program name always wins over the folder view.
    EXPECT_EQ(rig.open({{"path", "/home/user/Documents"}, {"with", "gio"}}), "ok:null");
    auto launches = rig.shell->launches();
    // The entries are read by index below, so a wrong count has to end the test here.
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(launches[0].how, "folder");
    EXPECT_EQ(launches[1].how, "default");
    EXPECT_EQ(launches[2].how, "program");
    // The configured scope is anchored at both ends.
    EXPECT_EQ(rig.open({{"path", "https://ab"}}),
              "Scoped command argument at position 0 was found, but failed regex validation ^/.*$");
}

TEST(ShellGroupTest, AFailedLaunchAnswersTheSystemError) {
    ShellRig rig;
    // The text and the number are both part of the answer, the number as "(os error 2)".
    rig.shell->outcome = platform::ShellFailure{"No such file or directory", 2};
    EXPECT_EQ(rig.open({{"path", "https://ab"}, {"with", "firefox"}}),
              "Scoped shell IO error: No such file or directory (os error 2)");
    // A failed launch is still recorded; a count of one shows that no other way of opening was
    // tried after it.
    EXPECT_EQ(rig.shell->launches().size(), 1u);
}

// Each command is sent twice, first without a grant and then with one. The first must be refused
// by the policy with its own text, the second must fail in the group itself.
TEST(ShellGroupTest, ProcessCommandsStartNothing) {
    ShellRig rig;
    for (const char* command : {"execute", "spawn", "stdin_write", "kill"}) {
        SCOPED_TRACE(command);
        const std::string key = std::string("plugin:shell|") + command;
        // One payload serves all four commands, so it carries a program, its arguments and a
        // process number together.
        const Json payload = {{"program", "sh"}, {"args", {"-c", "true"}}, {"pid", 1}};
        auto refused = rig.rig.call(key, payload);
        ASSERT_TRUE(refused);
        EXPECT_EQ(fake::answer_text(*refused), "Command " + key + " not allowed by ACL");
        // Even granted by mistake, they launch nothing.
        rig.rig.policy->granted.insert(key);
        auto granted = rig.rig.call(key, payload);
        ASSERT_TRUE(granted);
        EXPECT_EQ(granted->kind(), bridge::InvokeAnswer::Kind::Failure);
    }
    // Looks at the list after all the calls, so a launch by any of them would show.
    EXPECT_TRUE(rig.shell->launches().empty());
}

TEST(ShellGroupTest, RegistersItsWholeTableWithTheLinkScript) {
    // Passes a script where ShellRig passes none, so that the presence of one can be checked
    // below.
    auto group = make_shell_group(std::make_shared<RecordingShell>(), link_click_script());
    std::vector<std::string> names;
    for (const auto& [name, command] : group.commands()) {
        names.push_back(name);
    }
    // The comparison depends on order, and the table has to list its names alphabetically.
    EXPECT_EQ(names, (std::vector<std::string>{"execute", "kill", "open", "spawn", "stdin_write"}));
    // Goes with the worker pool test: open must be marked Async in the table as well as run on
    // another thread.
    EXPECT_EQ(group.find("open")->execution, bridge::Execution::Async);
    ASSERT_TRUE(group.script());
    // The script has to contain the same key that the policy grants, or clicked links would not
    // reach the open command.
    EXPECT_NE(group.script()->find("plugin:shell|open"), std::string::npos);
}

// Follows a bad expression through the application's own start-up path instead of calling
// from_setting directly. "[a-" is wrapped to "^[a-$", and its bracket is never closed.
TEST(ShellGroupTest, ABadConfiguredScopeStopsStartUp) {
    auto context = app::create_application_context(platform::PlatformTraits{});
    ASSERT_TRUE(context.context) << context.error;
    context.context->config.plugins = Json{{"shell", {{"open", "[a-"}}}};
    bridge::GroupStore store;
    // Receives no settings. The context with the bad expression goes to register_core_groups,
    // which is where the error comes out.
    app::add_builder_groups(store, std::make_shared<RecordingShell>());
    auto failed = app::register_core_groups(store, std::make_shared<bridge::AppHandle>(),
                                            *context.context, std::make_shared<fake::FakeSystem>(),
                                            std::make_shared<bridge::PendingData>());
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->starts_with("invalid regex ^[a-$: ")) << *failed;
    // The whole message has to fit on one line, including the detail after the colon.
    EXPECT_EQ(failed->find('\n'), std::string::npos);
}

}  // namespace
}  // namespace veltrum::commands
