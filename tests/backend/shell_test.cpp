// The real platform shell, limited to what can be checked without launching anything: every
// case below is refused or fails before a program could start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/shell.h"

namespace veltrum::platform {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh fixture, so its own shell and temporary folder.
class PlatformShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the six X's, so this has to be a writable array, not
        // a pointer to a literal.
        char folder[] = "/tmp/veltrum-shell-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_root = folder;
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root;
    std::shared_ptr<Shell> m_shell = create_shell();
};

TEST_F(PlatformShellTest, OnlyARealDirectoryIsShownAsAFolder) {
    fs::create_directory(m_root / "folder");
    std::ofstream(m_root / "file.txt") << "x";
    fs::create_directory_symlink(m_root / "folder", m_root / "link");
    EXPECT_TRUE(m_shell->is_plain_directory((m_root / "folder").string()));
    EXPECT_FALSE(m_shell->is_plain_directory((m_root / "file.txt").string()));
    // The link's target is a directory, so a check that follows links would answer true here.
    EXPECT_FALSE(m_shell->is_plain_directory((m_root / "link").string()));
    EXPECT_FALSE(m_shell->is_plain_directory((m_root / "missing").string()));
    EXPECT_FALSE(m_shell->is_plain_directory("https://example.com/"));
    // Cut at the NUL, this path would be m_root itself, a real directory; the explicit length 3
    // keeps the NUL in the string.
    EXPECT_FALSE(m_shell->is_plain_directory(m_root.string() + std::string("\0/x", 3)));
}

TEST_F(PlatformShellTest, NeverPassesAnOptionOrACutArgument) {
    struct Case {
        std::string program;
        std::string argument;
    };
    // The missing program would give ENOENT if it were looked up, so EINVAL shows that the
    // argument was refused first. The last case turns this round: cut at its NUL, the program
    // would be plain sh.
    const Case cases[] = {
        {"veltrum-no-such-program", "-e"},
        {"veltrum-no-such-program", "--new-window"},
        {"veltrum-no-such-program", std::string("https://ab\0 --x", 15)},
        {std::string("sh\0-c", 5), "https://ab"},
    };
    for (const auto& c : cases) {
        auto failure = m_shell->launch_program(c.program, c.argument);
        ASSERT_TRUE(failure) << c.argument;
        EXPECT_EQ(failure->code, EINVAL) << c.argument;
        EXPECT_EQ(failure->message, "Invalid argument");
    }
    auto nul = m_shell->open_default(std::string("https://ab\0x", 12));
    ASSERT_TRUE(nul);
    EXPECT_EQ(nul->code, EINVAL);
}

// Here the argument is acceptable, so the launch gets as far as looking for the program.
TEST_F(PlatformShellTest, AProgramMissingFromThePathIsTheSystemsError) {
    auto failure = m_shell->launch_program("veltrum-no-such-program", "https://example.com/");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, ENOENT);
    EXPECT_NE(failure->message.find("veltrum-no-such-program"), std::string::npos)
        << failure->message;
}

}  // namespace
}  // namespace veltrum::platform
