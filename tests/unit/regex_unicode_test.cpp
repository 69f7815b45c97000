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
TEST(RegexUnicode, UnicodeClassesSpeakOfEveryScript) {
    const struct {
        const char* pattern;
        const char* input;
        bool ascii;
        bool unicode;
    } cases[] = {
        {"^\\w+$", "\xC3\xA6r\xC3\xB8", false, true},  // ærø
        {"^\\w$", "\xCC\x81", false, true},            // a combining mark
        {"^\\w$", "\xE2\x80\xBF", false, true},        // connector punctuation
        {"^\\w$", "\xE2\x80\x8D", false, true},        // the zero width joiner
        {"^\\w$", "\xE2\x82\xAC", false, false},       // a currency sign
        {"^\\d$", "\xD9\xA3", false, true},            // an Arabic-Indic digit
        {"^\\d$", "\xE2\x85\xA0", false, false},       // a Roman numeral is no Nd
        {"^\\s$", "\xC2\x85", false, true},            // NEL is White_Space
        {"^\\s$", "\xEF\xBB\xBF", true, false},        // the BOM is not
        {"^\\W$", "\xC3\xB8", true, false},           {"^\\D$", "\xD9\xA3", true, false},
        {"^.\\b", "\xC3\xB8 ", false, true},          // a boundary after a letter
        {"^a\\B\xC3\xB8", "a\xC3\xB8", false, true},  // none between two
        {"^[\\w--\\d]+$", "\xC3\xB8x", false, true},  // classes inside sets
    };
    for (const auto& c : cases) {
        for (auto classes : {Regex::Classes::Ascii, Regex::Classes::Unicode}) {
            auto compiled = Regex::compile(c.pattern, Regex::Case::Sensitive, classes);
            ASSERT_TRUE(compiled.regex) << c.pattern << ": " << compiled.error;
            const bool expected = classes == Regex::Classes::Ascii ? c.ascii : c.unicode;
            EXPECT_EQ(compiled.regex->exec(c.input).outcome == Regex::Outcome::Match, expected)
                << c.pattern << " against " << c.input
                << (classes == Regex::Classes::Ascii ? " (ASCII)" : " (Unicode)");
        }
    }
    // Ignoring case keeps the Unicode word characters.
    auto folded = Regex::compile("^\\w+$", Regex::Case::Insensitive, Regex::Classes::Unicode);
    ASSERT_TRUE(folded.regex);
    EXPECT_EQ(folded.regex->exec("\xC3\x98\xE2\x84\xAA").outcome, Regex::Outcome::Match);
}

}  // namespace veltrum::regex
