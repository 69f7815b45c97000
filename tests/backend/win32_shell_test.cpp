// The Win32 shell: a launch through the program table reaches the program with the page's path
// as one argument, and what must never be passed on is refused (Windows build only; run under
// Wine). The stand-in program (tests/win32/standin_program.cpp) is built as firefox.exe in the
// folder "standin" beside this program.
//
// Showing a folder (SHOpenFolderAndSelectItems) and opening with the default handler start
// Wine's file browser or browser, which need a display and stay open; they are not run here.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/shell_opener.h"
#include "commands/shell_scope.h"
#include "platform/shell.h"
#include "platform/win32/win32_text.h"

namespace veltrum::platform {
namespace {

std::wstring program_folder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

class Win32ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The stand-in's folder first on the program search path.
        const std::wstring standin = program_folder() + L"\\standin";
        ASSERT_NE(GetFileAttributesW((standin + L"\\firefox.exe").c_str()),
                  INVALID_FILE_ATTRIBUTES);
        wchar_t path[32768] = {};
        GetEnvironmentVariableW(L"PATH", path, 32768);
        ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (standin + L";" + path).c_str()));

        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        m_output = std::wstring(temp) + L"veltrum-standin-" +
                   std::to_wstring(GetCurrentProcessId()) + L".txt";
        DeleteFileW(m_output.c_str());
        const std::wstring event_name =
            L"veltrum-standin-" + std::to_wstring(GetCurrentProcessId());
        m_done = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
        ASSERT_NE(m_done, nullptr);
        SetEnvironmentVariableW(L"VELTRUM_STANDIN_OUTPUT", m_output.c_str());
        SetEnvironmentVariableW(L"VELTRUM_STANDIN_EVENT", event_name.c_str());
    }
    void TearDown() override {
        if (m_done != nullptr) {
            CloseHandle(m_done);
        }
        DeleteFileW(m_output.c_str());
    }

    // The lines the stand-in wrote: its command line, then each argument. Waits for its
    // signal; the limit only keeps a broken launch from hanging the run.
    std::vector<std::string> standin_report() {
        if (WaitForSingleObject(m_done, 60000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the stand-in program never reported";
            return {};
        }
        std::ifstream file(std::filesystem::path(m_output), std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(file, line)) {
            lines.push_back(line);
        }
        return lines;
    }

    std::shared_ptr<Shell> m_shell = create_shell();
    std::wstring m_output;
    HANDLE m_done = nullptr;
};

TEST_F(Win32ShellTest, ALaunchThroughTheProgramTableGivesThePathAsOneArgument) {
    auto scope = commands::OpenScope::compile(std::string(commands::kDefaultOpenExpression));
    ASSERT_TRUE(std::holds_alternative<commands::OpenScope>(scope));
    commands::ShellOpener opener(m_shell);
    opener.set_scope(std::get<commands::OpenScope>(scope));
    // Spaces, embedded quotes, backslashes before a quote and at the end, and every plane.
    const std::string path =
        "https://example.com/a b?q=\"x y\"&r=\\\"z\\ \xC3\xA6\xE4\xB8\xAD\xF0\x9F\x98\x80 \\\\";
    auto program = commands::program_for("FireFox");
    ASSERT_EQ(program, "firefox");
    auto error = opener.open(path, program);
    ASSERT_FALSE(error) << *error;
    auto lines = standin_report();
    ASSERT_EQ(lines.size(), 2u) << (lines.empty() ? "" : lines[0]);
    EXPECT_EQ(lines[1], path) << lines[0];
}

TEST_F(Win32ShellTest, APathTooLongForACommandLineFailsClearlyAndOneThatFitsArrivesWhole) {
    auto scope = commands::OpenScope::compile(std::string(commands::kDefaultOpenExpression));
    ASSERT_TRUE(std::holds_alternative<commands::OpenScope>(scope));
    commands::ShellOpener opener(m_shell);
    opener.set_scope(std::get<commands::OpenScope>(scope));
    // 32,767 characters: with the program's path and the quotes the command line is longer than
    // Windows takes (Wine would start the program with it cut short).
    const std::string path = "https://example.com/" + std::string(32767 - 20, 'x');
    ASSERT_EQ(path.size(), 32767u);
    auto error = opener.open(path, "firefox");
    ASSERT_TRUE(error) << "a command line longer than Windows takes was passed on";
    EXPECT_EQ(error->rfind("Scoped shell IO error: ", 0), 0u) << *error;
    EXPECT_NE(error->find("(os error 206)"), std::string::npos) << *error;
    // The longest path that fits reaches the program whole.
    const std::string fitting = "https://example.com/" + std::string(32000, 'x');
    error = opener.open(fitting, "firefox");
    ASSERT_FALSE(error) << *error;
    auto lines = standin_report();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].size(), fitting.size());
    EXPECT_TRUE(lines[1] == fitting);
}

TEST_F(Win32ShellTest, NeverPassesAnOptionOrACutTextAndAMissingProgramIsTheSystemsError) {
    struct Case {
        std::string program;
        std::string argument;
    };
    const Case refused[] = {
        {"firefox", "-url"},
        {"firefox", "--new-window"},
        {"firefox", std::string("https://ab\0 -x", 14)},
        {std::string("firefox\0cmd", 11), "https://ab"},
        {"", "https://ab"},
    };
    for (const auto& c : refused) {
        auto failure = m_shell->launch_program(c.program, c.argument);
        ASSERT_TRUE(failure) << c.argument;
        EXPECT_EQ(failure->code, ERROR_INVALID_PARAMETER) << c.argument;
        EXPECT_EQ(failure->message.find("(os error"), std::string::npos) << failure->message;
    }
    auto nul = m_shell->open_default(std::string("https://ab\0x", 12));
    ASSERT_TRUE(nul);
    EXPECT_EQ(nul->code, ERROR_INVALID_PARAMETER);

    auto missing = m_shell->launch_program("veltrum-no-such-program", "https://example.com/");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, ERROR_FILE_NOT_FOUND) << missing->message;
    EXPECT_FALSE(missing->message.empty());
}

}  // namespace
}  // namespace veltrum::platform
