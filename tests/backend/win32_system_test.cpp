// The Win32 system services and the text conversions at the Win32 boundary (Windows build only;
// run under Wine).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_text.h"

namespace veltrum::platform {
namespace {

using win32::narrow;
using win32::wide;

// A kept text must survive wide and then narrow byte for byte. A refused one must give no value at
// all, so that a caller can't pass on a shortened or altered text.
TEST(Win32Text, RoundTripsEveryPlaneAndRefusesWhatTheSystemWouldCutOrChange) {
    // The last entry becomes 100,002 UTF-16 units, 100,000 letters and one surrogate pair, which
    // checks a long text with a pair at its very end.
    const std::vector<std::string> kept = {"",
                                           "ascii",
                                           "\xC3\x86r\xC3\xB8",
                                           "\xE4\xB8\xAD",
                                           "\xF0\x9F\x98\x80",
                                           "\xF4\x8F\xBF\xBD",
                                           std::string(100000, 'x') + "\xF0\x90\x80\x80"};
    for (const auto& text : kept) {
        auto converted = wide(text);
        ASSERT_TRUE(converted) << text.substr(0, 20);
        EXPECT_EQ(narrow(*converted), text);
    }
    // The length 3 keeps the NUL inside the text. Calls that take NUL-terminated strings would see
    // just "a", which is why wide has to refuse it.
    const std::vector<std::string> refused = {
        std::string("a\0b", 3), "\xFF", "\xED\xA0\x80" /* an encoded surrogate */,
        "\xC0\x80" /* an overlong NUL */, "\xF4\x90\x80\x80" /* past U+10FFFF */};
    for (const auto& text : refused) {
        EXPECT_FALSE(wide(text)) << text.size();
    }
}

TEST(Win32Text, AnUnpairedSurrogateFromTheSystemBecomesTheReplacementCharacter) {
    // A leading surrogate followed by a letter becomes one U+FFFD, the bytes EF BF BD, and the
    // letter survives. The expected literal is split because "\xBDb" would be read as a single hex
    // escape.
    EXPECT_EQ(narrow(std::wstring{L'a', wchar_t(0xD800), L'b'}),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(narrow(std::wstring{wchar_t(0xDC00)}), "\xEF\xBF\xBD");
}

class Win32SystemTest : public ::testing::Test {
protected:
    std::unique_ptr<System> m_system = create_system();
};

TEST_F(Win32SystemTest, AnswersTheWindowsValuesOfThePageContract) {
    const PlatformTraits& traits = m_system->traits();
    EXPECT_EQ(traits.os_name, "windows");
    EXPECT_EQ(traits.path_separator, "\\");
    EXPECT_EQ(traits.path_delimiter, ";");
    EXPECT_EQ(traits.path_style, PlatformTraits::PathStyle::Windows);
    EXPECT_EQ(traits.scheme_form, PlatformTraits::SchemeForm::HttpsSubdomain);
}

TEST_F(Win32SystemTest, KnownFoldersAreTheUsersAndThoseWindowsLacksAreNothing) {
    struct Case {
        KnownFolder folder;
        std::string ends_with;  // empty: none on Windows
    };
    const Case cases[] = {
        {KnownFolder::LocalData, "\\AppData\\Local"},
        {KnownFolder::Cache, "\\AppData\\Local"},
        {KnownFolder::Data, "\\AppData\\Roaming"},
        {KnownFolder::Config, "\\AppData\\Roaming"},
        {KnownFolder::Executable, ""},
        {KnownFolder::Font, ""},
        {KnownFolder::Runtime, ""},
    };
    // Asked first because the folders that exist are checked as paths below it, which avoids
    // writing a user name into the cases.
    auto home = m_system->known_folder(KnownFolder::Home);
    ASSERT_TRUE(home);
    for (const auto& c : cases) {
        auto folder = m_system->known_folder(c.folder);
        if (c.ends_with.empty()) {
            EXPECT_FALSE(folder) << *folder;
            continue;
        }
        ASSERT_TRUE(folder) << c.ends_with;
        // A match at position 0 means the folder begins with the home path.
        EXPECT_EQ(folder->rfind(*home, 0), 0u) << *folder;
        EXPECT_TRUE(folder->ends_with(c.ends_with)) << *folder;
    }
}

// The temporary folder ends with a separator and the executable's folder does not, so code that
// appends a name must treat the two differently.
TEST_F(Win32SystemTest, TempEndsWithASeparatorAndTheCurrentFolderIsTheProcesss) {
    auto temp = m_system->temp_folder();
    ASSERT_TRUE(temp);
    EXPECT_TRUE(temp->ends_with("\\")) << *temp;

    wchar_t buffer[MAX_PATH] = {};
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, buffer), 0u);
    auto current = m_system->current_folder();
    ASSERT_TRUE(current.path) << current.error;
    EXPECT_EQ(*current.path, narrow(buffer));

    auto executable = m_system->executable_folder();
    ASSERT_TRUE(executable);
    EXPECT_FALSE(executable->ends_with("\\"));
    // A colon can only come from a drive, so a relative path would fail here.
    EXPECT_NE(executable->find(':'), std::string::npos) << *executable;
}

TEST_F(Win32SystemTest, ReadsVariablesInUnicodeAndNothingForBadNames) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"VELTRUM_TEST_VALUE", L"\u00E5 \U0001F600"));
    // A variable set to nothing must answer "", while a missing one answers no value.
    // GetEnvironmentVariableW returns 0 for both, and the last error tells them apart.
    ASSERT_TRUE(SetEnvironmentVariableW(L"VELTRUM_TEST_EMPTY", L""));
    EXPECT_EQ(m_system->environment("VELTRUM_TEST_VALUE"), "\xC3\xA5 \xF0\x9F\x98\x80");
    EXPECT_EQ(m_system->environment("VELTRUM_TEST_EMPTY"), "");
    // The name of 20 characters is the 18 of an existing variable, a NUL and an X. Cut at the NUL
    // it would find that variable's value, so getting nothing shows that it was refused.
    for (const std::string& name :
         {std::string("VELTRUM_TEST_MISSING"), std::string(""),
          std::string("VELTRUM_TEST_VALUE\0X", 20), std::string("A=B"), std::string("\xFF")}) {
        EXPECT_FALSE(m_system->environment(name)) << name;
    }
}

// create_folders answers with an empty string on success, also when the folders are there already,
// and with a message otherwise.
TEST_F(Win32SystemTest, CreatesEveryMissingFolderAndSaysWhyItCannot) {
    auto temp = m_system->temp_folder();
    ASSERT_TRUE(temp);
    std::string buffer(16, '\0');
    // Random bytes give a root folder name that an earlier or parallel run will hardly have used.
    // Each byte supplies one hex digit through its low four bits, so 0xA7 gives '7'.
    ASSERT_TRUE(m_system->random_bytes(std::as_writable_bytes(std::span(buffer))));
    std::string root = *temp + "veltrum-";
    for (unsigned char c : buffer) {
        root += "0123456789abcdef"[c % 16];
    }
    // Both separators and a letter outside ASCII are mixed in one path, and three levels below the
    // new root are missing.
    const std::string nested = root + "\\a/b\\\xC3\xA5";
    EXPECT_EQ(m_system->create_folders(nested), "");
    EXPECT_EQ(m_system->create_folders(nested), "");  // there already
    auto nested_wide = wide(nested);
    ASSERT_TRUE(nested_wide);
    EXPECT_NE(GetFileAttributesW(nested_wide->c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);

    // A plain file, placed where the next call would need a parent folder. CREATE_NEW fails if the
    // name is taken.
    auto file = wide(root + "\\file");
    HANDLE handle = CreateFileW(file->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);
    EXPECT_NE(m_system->create_folders(root + "\\file\\below"), "");
    // The length 4 keeps the NUL between x and y; cut there, the path would name a folder that can
    // be created.
    EXPECT_NE(m_system->create_folders(root + std::string("\\x\0y", 4)), "");

    DeleteFileW(file->c_str());
    // RemoveDirectoryW removes empty folders only, so the file goes first and then the folders
    // from the deepest up.
    for (const std::string& folder : {nested, root + "\\a\\b", root + "\\a", root}) {
        RemoveDirectoryW(wide(folder)->c_str());
    }
}

// Uses more stack than the main thread's 1 MiB holds.
void use_four_mib_of_stack(bool& ran) {
    // Volatile makes the compiler keep the writes to both ends of the block, so its 4 MiB have to
    // exist on the stack.
    volatile char block[4 * 1024 * 1024];
    block[0] = 1;
    block[sizeof block - 1] = 1;
    ran = block[0] == 1;
}

// The 8 MiB asked for hold the 4 MiB block with room to spare. The task refers to a local of this
// test, and ran is read right after the call, so run_on_thread must not return before the task has
// finished.
TEST_F(Win32SystemTest, RunsATaskOnAThreadWithTheStackAskedFor) {
    bool ran = false;
    EXPECT_EQ(m_system->run_on_thread("context", std::size_t{8} * 1024 * 1024,
                                      [&] { use_four_mib_of_stack(ran); }),
              "");
    EXPECT_TRUE(ran);
}

TEST_F(Win32SystemTest, TheUiLanguageIsALocaleName) {
    const std::string language = m_system->ui_language();
    EXPECT_FALSE(language.empty());
    // Windows locale names join their parts with a hyphen, as in "en-US"; an underscore would mean
    // the POSIX form.
    EXPECT_EQ(language.find('_'), std::string::npos) << language;
}

}  // namespace
}  // namespace veltrum::platform
