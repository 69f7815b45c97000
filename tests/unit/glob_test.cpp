/*
 * Checks the glob pattern compiler and matcher through tables of literal cases. Accepted patterns
 * are compiled and run against a label, and the result is compared with the row's expected answer;
 * texts that are no pattern must yield no compiled pattern and a non-empty error. A match has to
 * cover the whole label, so main does not match main2.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "base/glob.h"

namespace veltrum::glob {
namespace {

struct MatchCase {
    std::string_view pattern;
    std::string_view label;
    bool matches;
};

TEST(Glob, MatchesWholeLabelsCaseSensitively) {
    // A character here is a UTF-8 code point, so é needs one question mark and not two. A star may
    // take nothing, but a*a*a still needs three separate letters, which aaaa has and aa lacks.
    const MatchCase cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main2", false},
        {"main", "mai", false},
        {"main", "", false},
        {"", "", true},
        {"", "x", false},
        {"*", "", true},
        {"*", "anything at all", true},
        {"main*", "main", true},
        {"main*", "main-2", true},
        {"main*", "xmain", false},
        {"*main", "the-main", true},
        {"*main", "main-2", false},
        {"m*n", "mn", true},
        {"m*n", "main", true},
        {"m*n", "mainx", false},
        {"**", "a", true},
        {"*a*b*c", "xaxbxbxc", true},
        {"*a*b*c", "xaxbxbxcx", false},
        {"a*a*a", "aaaa", true},
        {"a*a*a", "aa", false},
        {"?", "a", true},
        {"?", "", false},
        {"?", "ab", false},
        {"w??", "win", true},
        {"w??", "wi", false},
        {"?", "é", true},  // one character, two bytes
        {"??", "é", false},
        {"?x",
         "\xff"
         "x",
         true},  // a stray byte is one character
        {"win[0-9]", "win7", true},
        {"win[0-9]", "winx", false},
        {"win[0-9]", "win10", false},
        {"win[!0-9]", "winx", true},
        {"win[!0-9]", "win7", false},
        {"win[!0-9]", "win", false},
        {"[abc]", "b", true},
        {"[abc]", "d", false},
        {"[a-cx-z]", "y", true},
        {"[a-cx-z]", "m", false},
        {"[]]", "]", true},
        {"[!]]", "]", false},
        {"[!]]", "a", true},
        {"[a-]", "-", true},
        {"[-a]", "-", true},
        {"[é-ë]", "ê", true},
        {"[!a]", "\xff", true},
        {"[\xc3\xa9]", "\xc3", false},
        {"a]", "a]", true},
        {"a\\*", "a\\xyz", true},  // no escape character: the backslash is literal
        {"[*?]", "?", true},
        {"[*?]", "x", false},
    };
    for (const auto& c : cases) {
        const CompileResult compiled = Pattern::compile(c.pattern);
        // Ends the whole test at a pattern that fails to compile, because the next line
        // dereferences the compiled pattern.
        ASSERT_TRUE(compiled.pattern) << c.pattern << ": " << compiled.error;
        EXPECT_EQ(compiled.pattern->matches(c.label), c.matches)
            << "pattern \"" << c.pattern << "\", label \"" << c.label << "\"";
    }
}

TEST(Glob, RefusesTextsThatAreNoPattern) {
    // A closing bracket directly after the opening one, or after its exclamation mark, is a member
    // of the set, so [] and [!] are still unclosed. A stray byte is refused in a pattern although
    // a label may hold one.
    for (std::string_view text : {"[", "main[", "[abc", "[]", "[!]", "[!", "[z-a]", "ma\xffin"}) {
        const CompileResult compiled = Pattern::compile(text);
        EXPECT_FALSE(compiled.pattern) << text;
        EXPECT_FALSE(compiled.error.empty()) << text;
    }
}

}  // namespace
}  // namespace veltrum::glob
