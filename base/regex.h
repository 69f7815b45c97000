#pragma once

// A small backtracking regular-expression engine for the ECMAScript pattern syntax in its
// unicode-sets mode (the "v" flag), which is what URL patterns compile to.
//
// It works on code points, never on bytes, and bounds everything a hostile pattern or input
// could blow up: nesting depth and program size at compile time, steps and backtracking memory
// at match time. Matching never recurses on the native stack except for lookaround nesting,
// which the nesting limit bounds.
//
// Supported: alternation, groups (capturing, named, non-capturing), greedy and lazy quantifiers
// including counted ones, ".", character classes with nested classes, ranges, "&&" and "--",
// the escapes \d \D \s \S \w \W \b \B, control, hex and unicode escapes, back references
// (numbered and named), lookahead and lookbehind, and case-insensitive matching by simple case
// folding (ICU's data, as are the identifier characters of group names). Not supported (the pattern
// is rejected): \p{...} property escapes, \q{...} string literals in classes and inline modifier
// groups such as (?i:...).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrum::regex {

struct Program;

class Regex {
public:
    enum class Case { Sensitive, Insensitive };

    // What \d, \s, \w and the word boundaries speak of. Ascii: the ECMAScript sets (ASCII
    // digits and word characters), which URL patterns need. Unicode: the Unicode sets, as an
    // expression that speaks of letters and digits in any script means them: \d the decimal
    // digits (Nd), \s the White_Space property, \w the word characters of Unicode's regular
    // expression guidelines (Alphabetic, marks, Nd, connector punctuation and the joiners).
    enum class Classes { Ascii, Unicode };

    // The outcome of compiling: a regular expression, or the reason the pattern is invalid.
    struct Compiled;

    // Compiles `pattern`, given as UTF-8.
    static Compiled compile(std::string_view pattern, Case case_mode,
                            Classes classes = Classes::Ascii);

    enum class Outcome { Match, NoMatch, LimitExceeded };
    struct Result {
        Outcome outcome = Outcome::NoMatch;
        // On a match: index 0 is the whole match, index n the n-th capture group; nothing for a
        // group that did not take part in the match.
        std::vector<std::optional<std::string>> groups;
    };

    // The work one exec may do before it gives up with LimitExceeded.
    struct Limits {
        uint64_t max_steps = 5'000'000;
        size_t max_backtrack_entries = 1'000'000;
    };

    // Searches `input` (UTF-8; invalid sequences read as U+FFFD) from its start, like
    // RegExpBuiltinExec with lastIndex 0 and no global or sticky flag.
    Result exec(std::string_view input) const { return exec(input, Limits{}); }
    Result exec(std::string_view input, const Limits& limits) const;

    // The number of capture groups, not counting the whole match.
    size_t capture_count() const;

private:
    explicit Regex(std::shared_ptr<const Program> program) : m_program(std::move(program)) {}
    std::shared_ptr<const Program> m_program;
};

struct Regex::Compiled {
    std::optional<Regex> regex;
    std::string error;  // set when `regex` is empty
};

// Unicode helpers shared with the URL pattern tokenizer.
bool is_id_start(char32_t c);     // ID_Start, "$" and "_" (ECMAScript IdentifierStart)
bool is_id_continue(char32_t c);  // ID_Continue, "$", ZWNJ and ZWJ (IdentifierPart)
char32_t simple_case_fold(char32_t c);

}  // namespace veltrum::regex
