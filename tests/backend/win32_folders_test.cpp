// The known folders of the Win32 backend, each answered from the shell's SHGetKnownFolderPath
// (Windows build only; run under Wine).
#include <gtest/gtest.h>
#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <optional>
#include <string>

#include "commands/path_group.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "platform/win32/win32_text.h"

namespace veltrum::platform {
namespace {

using commands::BaseDirectory;

// The App* cases below spell this name out in their tails, so a change here has to be made there
// too.
constexpr const char* kIdentifier = "no.kestrelwerk.veltrum";

// What the shell itself answers for `id` right now.
std::optional<std::string> shell_answer(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::optional<std::string> answer;
    // A failed call, a null path and an empty path all come out as no answer, so callers have one
    // case to handle.
    if (SUCCEEDED(result) && path != nullptr && *path != L'\0') {
        answer = win32::narrow(path);
    }
    // The shell allocates the path with the COM task allocator and leaves freeing it to the
    // caller, whether the call succeeded or not. A null pointer is accepted, so no branch is
    // needed.
    CoTaskMemFree(path);
    return answer;
}

class Win32FoldersTest : public ::testing::Test {
protected:
    std::unique_ptr<System> m_system = create_system();
};

// The expected path is asked from the shell while the test runs, so no user name or drive is
// written down. For AppLog it is the shell's local application data folder followed by
// "\no.kestrelwerk.veltrum\logs".
TEST_F(Win32FoldersTest, EveryBaseDirectoryIsTheShellsKnownFolderOrNoneWhereWindowsHasNone) {
    struct Case {
        BaseDirectory directory;
        const KNOWNFOLDERID* folder;  // null: not a known folder
        std::string tail;             // what follows the known folder
    };
    const Case cases[] = {
        {BaseDirectory::Audio, &FOLDERID_Music, ""},
        {BaseDirectory::Cache, &FOLDERID_LocalAppData, ""},
        {BaseDirectory::Config, &FOLDERID_RoamingAppData, ""},
        {BaseDirectory::Data, &FOLDERID_RoamingAppData, ""},
        {BaseDirectory::LocalData, &FOLDERID_LocalAppData, ""},
        {BaseDirectory::Document, &FOLDERID_Documents, ""},
        {BaseDirectory::Download, &FOLDERID_Downloads, ""},
        {BaseDirectory::Picture, &FOLDERID_Pictures, ""},
        {BaseDirectory::Public, &FOLDERID_Public, ""},
        {BaseDirectory::Video, &FOLDERID_Videos, ""},
        {BaseDirectory::AppConfig, &FOLDERID_RoamingAppData, "\\no.kestrelwerk.veltrum"},
        {BaseDirectory::AppData, &FOLDERID_RoamingAppData, "\\no.kestrelwerk.veltrum"},
        {BaseDirectory::AppLocalData, &FOLDERID_LocalAppData, "\\no.kestrelwerk.veltrum"},
        {BaseDirectory::AppCache, &FOLDERID_LocalAppData, "\\no.kestrelwerk.veltrum"},
        {BaseDirectory::AppLog, &FOLDERID_LocalAppData, "\\no.kestrelwerk.veltrum\\logs"},
        {BaseDirectory::Desktop, &FOLDERID_Desktop, ""},
        {BaseDirectory::Home, &FOLDERID_Profile, ""},
        {BaseDirectory::Template, &FOLDERID_Templates, ""},
        {BaseDirectory::Executable, nullptr, ""},
        {BaseDirectory::Font, nullptr, ""},
        {BaseDirectory::Runtime, nullptr, ""},
    };
    for (const auto& c : cases) {
        // The enumerator is turned into a number so that a failure message can print which case it
        // was.
        const auto number = static_cast<int>(c.directory);
        auto answer = commands::base_directory(c.directory, *m_system, kIdentifier);
        if (c.folder == nullptr) {
            // The streamed part is evaluated only when the expectation fails, and then answer
            // holds a value, so the dereference is valid.
            EXPECT_FALSE(answer) << number << ": " << *answer;
            continue;
        }
        auto expected = shell_answer(*c.folder);
        ASSERT_TRUE(expected) << number << ": Wine's prefix has every one of these folders";
        ASSERT_TRUE(answer) << number;
        EXPECT_EQ(*answer, *expected + c.tail) << number;
    }
    // The two that are not known folders: the program's folder and the temporary folder.
    wchar_t program[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    std::string folder = win32::narrow(program);
    // Cuts from the last backslash on, so "C:\dir\test.exe" becomes "C:\dir" and the expected
    // resource folder has no trailing separator.
    folder.erase(folder.find_last_of('\\'));
    EXPECT_EQ(commands::base_directory(BaseDirectory::Resource, *m_system, kIdentifier), folder);
    // GetTempPathW can return up to MAX_PATH + 1 characters. Its result ends with a backslash, so
    // the Temp answer is expected to keep that backslash, unlike the Resource one.
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    EXPECT_EQ(commands::base_directory(BaseDirectory::Temp, *m_system, kIdentifier),
              win32::narrow(temp));
}

// The documents folder moved (as a user or a policy moves it) to a path of 32,767 characters:
// the answer is the shell's, whatever it makes of such a path, or "unknown path" where the shell
// cannot answer; never a crash.
TEST_F(Win32FoldersTest, AFolderMovedToTheLongestPathIsTheShellsAnswerOrNone) {
    constexpr wchar_t kKey[] =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    HKEY key = nullptr;
    // Opens the key, or creates it where it is absent. Reading is needed to save the present value
    // and writing to replace it and put it back.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // What was there, to put back.
    std::wstring before(32768, L'\0');
    // The type is kept along with the data, so that the value is put back as the same kind of
    // string it was.
    DWORD type = 0;
    // Counted in bytes: 32,768 characters of two bytes are 65,536 going in. The query replaces it
    // with the stored size, which the restoring call then uses.
    DWORD size = static_cast<DWORD>(before.size() * sizeof(wchar_t));
    // When the query fails this is false, and the end of the test deletes the value instead of
    // rewriting it.
    const bool had =
        RegQueryValueExW(key, L"Personal", nullptr, &type, reinterpret_cast<BYTE*>(before.data()),
                         &size) == ERROR_SUCCESS;
    // Three characters of "C:\" and 32,764 of 'd' make exactly 32,767.
    std::wstring longest = L"C:\\" + std::wstring(32767 - 3, L'd');
    ASSERT_EQ(longest.size(), 32767u);
    // The size of a registry string includes its terminating NUL, hence the one added character:
    // 32,768 characters, 65,536 bytes.
    ASSERT_EQ(RegSetValueExW(key, L"Personal", 0, REG_EXPAND_SZ,
                             reinterpret_cast<const BYTE*>(longest.c_str()),
                             static_cast<DWORD>((longest.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);

    auto answer = m_system->known_folder(KnownFolder::Document);
    auto expected = shell_answer(FOLDERID_Documents);
    // Two optionals are compared, so both being empty counts as agreement too. This is an EXPECT
    // on purpose of order: a mismatch must not return before the registry value is put back below.
    EXPECT_EQ(answer, expected);
    auto through_group = commands::base_directory(BaseDirectory::Document, *m_system, kIdentifier);
    EXPECT_EQ(through_group, expected);

    if (had) {
        RegSetValueExW(key, L"Personal", 0, type, reinterpret_cast<const BYTE*>(before.data()),
                       size);
    } else {
        RegDeleteValueW(key, L"Personal");
    }
    RegCloseKey(key);
    // With the value put back, both sides are asked anew, so an answer held over from the moved
    // folder would show up as a difference.
    EXPECT_EQ(m_system->known_folder(KnownFolder::Document), shell_answer(FOLDERID_Documents));
}

// The two lengths are 32,767 and, with "\q" added, 32,769 characters. For both, the shell must
// deny a plain directory and create_folders must return a message, since an empty string is its
// sign of success.
TEST_F(Win32FoldersTest, PathsOfTheLongestLengthAreAnsweredClearly) {
    const std::string longest = "C:\\" + std::string(32767 - 3, 'p');
    const std::string past = longest + "\\q";
    for (const std::string& path : {longest, past}) {
        auto shell = create_shell();
        EXPECT_FALSE(shell->is_plain_directory(path)) << path.size();
        const std::string error = m_system->create_folders(path);
        EXPECT_FALSE(error.empty()) << path.size();
    }
}

}  // namespace
}  // namespace veltrum::platform
