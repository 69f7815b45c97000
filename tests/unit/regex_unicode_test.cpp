// The Unicode data of the regular-expression engine (from ICU): simple case folding across
// scripts, in single characters, ranges and complements, and the identifier characters of
// group names.

#include <gtest/gtest.h>

#include <string>

#include "base/regex.h"

namespace veltrum::regex {
namespace {

bool matches(const char* pattern, const char* input, Regex::Case case_mode) {
    auto compiled = Regex::compile(pattern, case_mode);
    EXPECT_TRUE(compiled.regex) << pattern << ": " << compiled.error;
    return compiled.regex && compiled.regex->exec(input).outcome == Regex::Outcome::Match;
}

TEST(RegexUnicode, IgnoringCaseFoldsEveryScriptBySimpleCaseFolding) {
    const struct {
        const char* pattern;
        const char* input;
        bool match;
    } cases[] = {
        {"^k$", "\xE2\x84\xAA", true},                      // Kelvin sign folds to k
        {"^\\u{13A0}$", "\xEA\xAD\xB0", true},              // Cherokee: small AB70 to 13A0
        {"^\\u{1E900}$", "\xF0\x9E\xA4\xA2", true},         // Adlam capital and small letter
        {"^\\u{10400}$", "\xF0\x90\x90\xA8", true},         // Deseret
        {"^\\u{3C3}$", "\xCF\x82", true},                   // final sigma folds to sigma
        {"^[\\u{13A0}-\\u{13A5}]$", "\xEA\xAD\xB1", true},  // a range folds member by member
        {"^[^\\u{13A0}]$", "\xEA\xAD\xB0", false},          // and so does its complement
        {"^\\W$", "\xE2\x84\xAA", false},                   // Kelvin sign is a word character
        {"^\\u{DF}$", "ss", false},                         // full folding is not used
        {"^\\u{130}$", "i", false},                         // nor the Turkic one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches(c.pattern, c.input, Regex::Case::Insensitive), c.match)
            << c.pattern << " against " << c.input;
    }
    EXPECT_FALSE(matches("^\\u{13A0}$", "\xEA\xAD\xB0", Regex::Case::Sensitive));
}

TEST(RegexUnicode, FoldedFormsDoNotFoldFurther) {
    // The engine folds a set in one pass, which holds only while folding is idempotent.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const char32_t folded = simple_case_fold(c);
        ASSERT_EQ(simple_case_fold(folded), folded) << std::hex << static_cast<uint32_t>(c);
    }
}

TEST(RegexUnicode, GroupNamesTakeIdentifierCharacters) {
    for (const char* valid : {"(?<\xEA\xAD\xB0>x)", "(?<$_\xE2\x80\x8D>x)",
                              "(?<\xF0\x9E\xA4\xA2>x)", "(?<a\xD9\xA0>x)"}) {
        EXPECT_TRUE(Regex::compile(valid, Regex::Case::Sensitive).regex) << valid;
    }
    for (const char* invalid :
         {"(?<1a>x)", "(?<\xE2\x80\x8D>x)", "(?<a-b>x)", "(?<\xF0\x9F\x98\x80>x)"}) {
        EXPECT_FALSE(Regex::compile(invalid, Regex::Case::Sensitive).regex) << invalid;
    }
}

}  // namespace
}  // namespace veltrum::regex
