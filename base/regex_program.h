#pragma once

// Internals of the regular-expression engine: code point sets, the parsed pattern and the
// program the matcher runs. Only base/regex*.cpp include this.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace veltrum::regex {

// A set of code points as sorted, disjoint, non-adjacent closed ranges.
class CharSet {
public:
    void add(char32_t first, char32_t last);
    void add_all(const CharSet& other);
    bool contains(char32_t c) const;
    CharSet minus(const CharSet& other) const;
    CharSet intersect(const CharSet& other) const;
    // Everything in `universe` that is not in this set.
    CharSet complement_in(const CharSet& universe) const { return universe.minus(*this); }
    const std::vector<std::pair<char32_t, char32_t>>& ranges() const { return m_ranges; }

private:
    std::vector<std::pair<char32_t, char32_t>> m_ranges;
};

// The sets behind \d, \s and \w; the word characters grow under case-insensitive matching.
CharSet digits();
CharSet spaces();
CharSet word_characters(bool ignore_case);
// Their Unicode forms (Regex::Classes::Unicode), from ICU's property data.
CharSet unicode_digits();
CharSet unicode_spaces();
CharSet unicode_word_characters();

// The set with every member replaced by its simple case folding.
CharSet fold_set(const CharSet& set);
// All code points that are their own simple case folding: the universe of a case-insensitive
// unicode-sets class complement.
const CharSet& folded_universe();

// Limits that keep a hostile pattern from exhausting the stack or memory while compiling.
inline constexpr size_t kMaxPatternLength = 1 << 16;
inline constexpr int kMaxNesting = 64;
inline constexpr size_t kMaxProgramSize = 1 << 17;
inline constexpr uint32_t kMaxCaptures = 1000;
inline constexpr uint32_t kInfinite = std::numeric_limits<uint32_t>::max();

// The parsed pattern.
struct Node {
    enum class Kind {
        Empty,
        Char,  // `ch` (already folded when matching ignores case)
        Any,   // "." : anything but a line terminator
        Set,   // `set_index`
        LineStart,
        LineEnd,
        WordBoundary,
        NotWordBoundary,
        Group,  // `capture` > 0 for a capturing group
        Alternation,
        Sequence,
        Repeat,         // `min`, `max`, `greedy`; captures [first_capture, end_capture) reset
        Look,           // `behind`, `negate`
        BackReference,  // `capture`
    };
    Kind kind = Kind::Empty;
    char32_t ch = 0;
    uint32_t set_index = 0;
    uint32_t capture = 0;
    uint32_t min = 0;
    uint32_t max = 0;
    bool greedy = true;
    uint32_t first_capture = 0;
    uint32_t end_capture = 0;
    bool behind = false;
    bool negate = false;
    std::string reference_name;  // a named back reference before it is resolved
    std::vector<std::unique_ptr<Node>> children;
};

enum class Op : uint8_t {
    Char,  // x: code point
    Set,   // x: set index
    Any,
    Split,  // try x, then y
    Jump,   // x
    Save,   // x: slot
    Mark,   // x: register <- position
    Check,  // x: register; fails when the position did not move since Mark
    Reset,  // slots [x, y) become unset
    LineStart,
    LineEnd,
    WordBoundary,
    NotWordBoundary,
    BackReference,  // x: group
    Look,           // x: sub-program start, y: continuation, z: 1 behind | 2 negate
    Match,
};

struct Instruction {
    Op op = Op::Match;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
};

struct Program {
    std::vector<Instruction> code;
    std::vector<CharSet> sets;
    uint32_t capture_count = 0;  // not counting group 0
    uint32_t register_count = 0;
    bool ignore_case = false;
    bool unicode_classes = false;
    // The word characters of \b and \B under unicode_classes.
    CharSet unicode_words;
    bool anchored = false;  // starts with "^": only a match at position 0 is possible
};

// The parse error the parser and code generator raise internally; Regex::compile turns it into
// a value.
struct SyntaxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses `pattern` into a tree, filling `program.sets` and `program.capture_count`.
std::unique_ptr<Node> parse_pattern(const std::u32string& pattern, Program& program);
// Generates `program.code` from the tree.
void generate_code(const Node& root, Program& program);

}  // namespace veltrum::regex
