#pragma once

// Shell-style wildcard patterns for window and web view labels.
//
// An asterisk matches any run of characters (also none), a question mark any one character, and
// a bracket expression one character of a set: "[abc]", ranges such as "[a-z0-9]", or, when it
// begins with an exclamation mark, one character outside the set ("[!0-9]"). A "]" right after
// the opening "[" (or "[!") is a member, as is a "-" first or last. Characters are Unicode code
// points of UTF-8 text; a byte that is not part of valid UTF-8 in a label counts as one character
// that no set contains. Matching is case-sensitive and covers the whole label.
//
// There is no escape character: a backslash is an ordinary character. A "[" without its closing
// "]", a range whose ends are reversed ("[z-a]") and a pattern that is not valid UTF-8 are not
// patterns at all: compile() says why instead of guessing what was meant.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrum::glob {

struct CompileResult;

class Pattern {
public:
    static CompileResult compile(std::string_view text);

    // True when the pattern covers the whole of `label`. Allocates nothing.
    bool matches(std::string_view label) const;

    // The text the pattern was compiled from.
    const std::string& text() const { return m_text; }

    friend bool operator==(const Pattern& a, const Pattern& b) { return a.m_text == b.m_text; }

private:
    enum class Op : uint8_t { Literal, AnyChar, AnyRun, Set, NegatedSet };
    // A literal is the byte range [begin, begin + length) of m_text; a set is the range
    // [begin, begin + length) of m_ranges.
    struct Token {
        Op op;
        uint32_t begin;
        uint32_t length;
    };
    struct Range {
        char32_t first;
        char32_t last;
    };

    Pattern() = default;
    bool set_contains(const Token& token, char32_t c) const;

    std::string m_text;
    std::vector<Token> m_tokens;
    std::vector<Range> m_ranges;
    bool m_plain = true;  // no wildcard at all: matching is a comparison
};

// A compiled pattern, or the reason the text is not one.
struct CompileResult {
    std::optional<Pattern> pattern;
    std::string error;
};

}  // namespace veltrum::glob
