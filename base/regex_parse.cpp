// The pattern parser of the regular-expression engine: ECMAScript pattern syntax as the
// unicode-sets ("v") mode reads it.

#include <algorithm>
#include <map>

#include "base/regex.h"
#include "base/regex_program.h"
#include "base/utf8.h"

namespace veltrum::regex {

namespace {

// Turns a decoded pattern into a tree of nodes by recursive descent, with one shared cursor that
// each parse method leaves just past what it consumed. A scan for capturing groups runs first,
// then disjunctions, alternatives, terms and quantifiers call one another downwards, and groups
// recurse back to disjunctions. Classes are evaluated to finished code point sets while parsing,
// stored in the program and referred to by index. Named references are resolved in a last walk
// over the tree, when all names are known. Bad syntax leaves by exception, so no method has to
// repair parser state.
bool is_syntax_character(char32_t c) {
    return std::u32string_view(U"^$\\.*+?()[]{}|").find(c) != std::u32string_view::npos;
}

// Characters that cannot stand raw as a class operand. Because "]" and "-" are among them, an
// operand missing after an operator or a range dash is caught too: both [a&&] and [a-] fail here.
bool is_class_set_syntax_character(char32_t c) {
    return std::u32string_view(U"()[]{}/-\\|").find(c) != std::u32string_view::npos;
}

// Consulted only after a backslash inside a class: [\-] is accepted, while \- outside a class is
// an invalid escape.
bool is_class_set_reserved_punctuator(char32_t c) {
    return std::u32string_view(U"&-!#%,:;<=>@`~").find(c) != std::u32string_view::npos;
}

// One of these alone is an ordinary class member, but two equal ones in a row are rejected, so
// [&a] parses and [&&a] does not.
bool is_double_punctuator_char(char32_t c) {
    return std::u32string_view(U"&!#$%*+,.:;<=>?@^`~").find(c) != std::u32string_view::npos;
}

// Returns -1 for a non-digit, including the end marker of peek(), so digit loops stop at the end
// of the pattern without a separate check.
int hex_value(char32_t c) {
    if (c >= U'0' && c <= U'9') {
        return static_cast<int>(c - U'0');
    }
    if (c >= U'a' && c <= U'f') {
        return static_cast<int>(c - U'a' + 10);
    }
    if (c >= U'A' && c <= U'F') {
        return static_cast<int>(c - U'A' + 10);
    }
    return -1;
}

// One operand of a class: a set, and the single code point when it was one character (only
// those can be range ends).
struct ClassOperand {
    CharSet set;
    // Holds the character as written, even when case is ignored and the set holds its folded form;
    // range ends are compared unfolded.
    std::optional<char32_t> single;
};

class Parser {
public:
    // The two flags are copied here, so they must already be set in the program when the parser is
    // built. Pattern and program are kept by reference and must outlive the parser.
    Parser(const std::u32string& pattern, Program& program)
        : m_p(pattern),
          m_program(program),
          m_ignore_case(program.ignore_case),
          m_unicode_classes(program.unicode_classes) {}

    std::unique_ptr<Node> parse() {
        if (m_p.size() > kMaxPatternLength) {
            throw SyntaxError("regular expression too long");
        }
        // Has to run before parsing, since numeric back references are checked against this total
        // as soon as they are read.
        m_total_captures = count_captures();
        auto root = parse_disjunction();
        // An alternative stops at ")" without consuming it, so a stray one at the top level ends
        // the parse early and shows up here.
        if (!at_end()) {
            throw SyntaxError(peek() == U')' ? "unmatched ')'" : "unexpected character");
        }
        resolve_names(*root, 0);
        m_program.capture_count = m_capture_count;
        return root;
    }

private:
    bool at_end() const { return m_i >= m_p.size(); }
    // Past the end this returns a value above 0x10FFFF, which equals no real character. Lookahead
    // such as peek(3) therefore needs no bounds check.
    char32_t peek(size_t ahead = 0) const {
        return m_i + ahead < m_p.size() ? m_p[m_i + ahead] : char32_t{0xFFFFFFFF};
    }
    bool eat(char32_t c) {
        if (peek() == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    bool eat(std::u32string_view s) {
        // compare() clips the piece it takes at the end of the pattern, so a partial match there
        // counts as a mismatch. It throws when m_i lies beyond the size, so the cursor must never
        // pass the end.
        if (m_p.compare(m_i, s.size(), s) == 0) {
            m_i += s.size();
            return true;
        }
        return false;
    }
    [[noreturn]] static void fail(const char* message) { throw SyntaxError(message); }

    // Counts capturing groups ahead of parsing, so a back reference may name a later group.
    uint32_t count_captures() const {
        uint32_t count = 0;
        int class_depth = 0;
        for (size_t i = 0; i < m_p.size(); ++i) {
            const char32_t c = m_p[i];
            // Skips the escaped character, so \( is not counted as a group and \[ does not open a
            // class.
            if (c == U'\\') {
                ++i;
            } else if (c == U'[') {
                ++class_depth;
            } else if (c == U']' && class_depth > 0) {
                --class_depth;
            } else if (c == U'(' && class_depth == 0) {
                const bool plain = i + 1 >= m_p.size() || m_p[i + 1] != U'?';
                // "(?<" also begins a lookbehind, so the character after it decides: (?<n>a)
                // counts, (?<=a) and (?<!a) do not.
                const bool named = i + 2 < m_p.size() && m_p[i + 1] == U'?' && m_p[i + 2] == U'<' &&
                                   i + 3 < m_p.size() && m_p[i + 3] != U'=' && m_p[i + 3] != U'!';
                if (plain || named) {
                    ++count;
                }
            }
        }
        return count;
    }

    std::unique_ptr<Node> make(Node::Kind kind) {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        return n;
    }

    // The returned index stays valid because sets are only appended here; equal sets are stored
    // again rather than shared.
    uint32_t add_set(CharSet set) {
        m_program.sets.push_back(std::move(set));
        return static_cast<uint32_t>(m_program.sets.size() - 1);
    }

    std::unique_ptr<Node> set_node(CharSet set) {
        auto n = make(Node::Kind::Set);
        n->set_index = add_set(std::move(set));
        return n;
    }

    std::unique_ptr<Node> parse_disjunction() {
        // The counter is shared with parse_class(), so groups, lookarounds and classes nested in
        // each other draw on one limit that bounds the recursion. The top-level disjunction
        // already uses one level.
        if (++m_depth > kMaxNesting) {
            fail("regular expression nested too deeply");
        }
        auto first = parse_alternative();
        // A lone alternative is returned unwrapped, so an Alternation node has at least two
        // children.
        if (peek() != U'|') {
            --m_depth;
            return first;
        }
        auto alt = make(Node::Kind::Alternation);
        alt->children.push_back(std::move(first));
        while (eat(U'|')) {
            alt->children.push_back(parse_alternative());
        }
        --m_depth;
        return alt;
    }

    // An empty alternative gives a Sequence without children: "a|" becomes an Alternation of a
    // one-child Sequence and an empty one.
    std::unique_ptr<Node> parse_alternative() {
        auto seq = make(Node::Kind::Sequence);
        while (!at_end() && peek() != U'|' && peek() != U')') {
            seq->children.push_back(parse_term());
        }
        return seq;
    }

    std::unique_ptr<Node> parse_term() {
        // Taken before the atom is parsed, so that a quantifier after it can tell which captures
        // were opened inside it.
        const uint32_t captures_before = m_capture_count;
        const char32_t c = peek();
        std::unique_ptr<Node> atom;
        switch (c) {
            // Assertions return without looking for a quantifier. In "^*" the star is then read as
            // the next term and fails as having nothing to repeat.
            case U'^':
                ++m_i;
                return make(Node::Kind::LineStart);
            case U'$':
                ++m_i;
                return make(Node::Kind::LineEnd);
            case U'\\':
                if (peek(1) == U'b') {
                    m_i += 2;
                    return make(Node::Kind::WordBoundary);
                }
                if (peek(1) == U'B') {
                    m_i += 2;
                    return make(Node::Kind::NotWordBoundary);
                }
                ++m_i;
                atom = parse_atom_escape();
                break;
            case U'(':
                // A null result means a lookaround with the cursor still on "(", which
                // parse_look() relies on.
                atom = parse_group();
                if (!atom) {
                    return parse_look();
                }
                break;
            case U'.':
                ++m_i;
                atom = make(Node::Kind::Any);
                break;
            case U'[':
                ++m_i;
                atom = set_node(parse_class());
                break;
            case U'*':
            case U'+':
            case U'?':
            case U'{':
                fail("nothing to repeat");
            case U'}':
            case U']':
                fail("lone quantifier bracket");
            default:
                ++m_i;
                atom = char_node(c);
                break;
        }
        return parse_quantifier(std::move(atom), captures_before);
    }

    std::unique_ptr<Node> char_node(char32_t c) {
        auto n = make(Node::Kind::Char);
        // Folded once here, so with case ignored the node holds "a" for both "a" and "A".
        n->ch = m_ignore_case ? simple_case_fold(c) : c;
        return n;
    }

    // A group at the cursor, or nothing when the cursor is at a lookaround.
    std::unique_ptr<Node> parse_group() {
        if (peek(1) == U'?') {
            if (peek(2) == U'=' || peek(2) == U'!' ||
                (peek(2) == U'<' && (peek(3) == U'=' || peek(3) == U'!'))) {
                return nullptr;
            }
        }
        ++m_i;  // "("
        auto group = make(Node::Kind::Group);
        if (eat(U"?:")) {
            // non-capturing
        } else if (eat(U"?<")) {
            std::string name = parse_group_name();
            if (m_names.count(name) != 0) {
                fail("duplicate capture group name");
            }
            // The number is taken before the body is parsed, so groups count by their opening
            // parenthesis: in (a(b)) the outer is 1 and the inner 2. Registering the name early
            // also rejects the same name inside the group's own body.
            group->capture = next_capture();
            m_names[name] = group->capture;
        } else if (peek() == U'?') {
            fail("invalid group");
        } else {
            group->capture = next_capture();
        }
        group->children.push_back(parse_disjunction());
        if (!eat(U')')) {
            fail("unterminated group");
        }
        return group;
    }

    uint32_t next_capture() {
        if (m_capture_count >= kMaxCaptures) {
            fail("too many capture groups");
        }
        return ++m_capture_count;
    }

    std::unique_ptr<Node> parse_look() {
        ++m_i;  // "("
        ++m_i;  // "?"
        auto look = make(Node::Kind::Look);
        // parse_group() has already checked that "=" or "!" follows, so after the optional "<"
        // exactly one more character is skipped.
        look->behind = eat(U'<');
        look->negate = peek() == U'!';
        ++m_i;
        look->children.push_back(parse_disjunction());
        if (!eat(U')')) {
            fail("unterminated group");
        }
        // A lookaround cannot be repeated, so a quantifier is refused here instead of being passed
        // to parse_quantifier().
        if (peek() == U'*' || peek() == U'+' || peek() == U'?' || peek() == U'{') {
            fail("nothing to repeat");
        }
        return look;
    }

    std::string parse_group_name() {
        std::string name;
        bool first = true;
        while (true) {
            char32_t c = peek();
            if (c == U'>') {
                ++m_i;
                break;
            }
            if (at_end()) {
                fail("invalid capture group name");
            }
            ++m_i;
            if (c == U'\\') {
                if (!eat(U'u')) {
                    fail("invalid capture group name");
                }
                c = parse_unicode_escape_body();
            }
            if (first ? !is_id_start(c) : !is_id_continue(c)) {
                fail("invalid capture group name");
            }
            first = false;
            utf8::append(name, c);
        }
        if (name.empty()) {
            fail("invalid capture group name");
        }
        return name;
    }

    std::unique_ptr<Node> parse_quantifier(std::unique_ptr<Node> atom, uint32_t captures_before) {
        uint32_t min = 0;
        uint32_t max = 0;
        const char32_t c = peek();
        if (c == U'*') {
            min = 0;
            max = kInfinite;
        } else if (c == U'+') {
            min = 1;
            max = kInfinite;
        } else if (c == U'?') {
            min = 0;
            max = 1;
        } else if (c == U'{') {
            ++m_i;
            min = parse_count();
            max = min;
            // {3} gives 3 to 3, {3,} gives 3 to kInfinite and {3,5} gives 3 to 5. The closing
            // brace is only checked here; the shared step below consumes it, as it does "*", "+"
            // or "?".
            if (eat(U',')) {
                max = peek() == U'}' ? kInfinite : parse_count();
            }
            if (peek() != U'}') {
                fail("incomplete quantifier");
            }
            if (max < min) {
                fail("numbers out of order in quantifier");
            }
        } else {
            return atom;
        }
        ++m_i;
        auto rep = make(Node::Kind::Repeat);
        rep->min = min;
        rep->max = max;
        rep->greedy = !eat(U'?');
        // A half-open range of the groups inside the atom. For (a(b))* at the start of a pattern
        // it is [1, 3); for the a* in (x)a* it is [2, 2), which is empty.
        rep->first_capture = captures_before + 1;
        rep->end_capture = m_capture_count + 1;
        rep->children.push_back(std::move(atom));
        return rep;
    }

    uint32_t parse_count() {
        if (!(peek() >= U'0' && peek() <= U'9')) {
            fail("incomplete quantifier");
        }
        uint64_t value = 0;
        while (peek() >= U'0' && peek() <= U'9') {
            // Clamping on each digit prevents overflow, and stopping one below kInfinite keeps a
            // huge written count distinct from an unbounded one: {4294967295} becomes 4294967294.
            value = std::min<uint64_t>(value * 10 + (peek() - U'0'), kInfinite - 1);
            ++m_i;
        }
        return static_cast<uint32_t>(value);
    }

    // After a backslash outside a class.
    std::unique_ptr<Node> parse_atom_escape() {
        const char32_t c = peek();
        if (c >= U'1' && c <= U'9') {
            uint64_t n = 0;
            while (peek() >= U'0' && peek() <= U'9') {
                n = std::min<uint64_t>(n * 10 + (peek() - U'0'), kInfinite);
                ++m_i;
            }
            // All digits belong to one number: with three groups, \12 is an error and not \1
            // followed by "2". The clamp above cannot turn a bad number into a good one, as the
            // pattern length limit keeps the total far below kInfinite.
            if (n > m_total_captures) {
                fail("invalid escape");
            }
            auto ref = make(Node::Kind::BackReference);
            ref->capture = static_cast<uint32_t>(n);
            return ref;
        }
        if (c == U'k') {
            ++m_i;
            if (!eat(U'<')) {
                fail("invalid named reference");
            }
            auto ref = make(Node::Kind::BackReference);
            // Only the name is recorded, because the group may come later; resolve_names() fills
            // in the number.
            ref->reference_name = parse_group_name();
            return ref;
        }
        // Must be tried before the character escape. When it finds no class letter it leaves the
        // cursor in place, so the same character is read again below.
        if (auto set = parse_class_escape()) {
            return set_node(std::move(*set));
        }
        return char_node(parse_character_escape(false));
    }

    // \d \D \s \S \w \W at the cursor, consumed; nothing otherwise.
    std::optional<CharSet> parse_class_escape() {
        const char32_t c = peek();
        CharSet base;
        switch (c) {
            case U'd':
            case U'D':
                base = m_unicode_classes ? unicode_digits() : digits();
                break;
            case U's':
            case U'S':
                base = m_unicode_classes ? unicode_spaces() : spaces();
                break;
            case U'w':
            case U'W':
                base =
                    m_unicode_classes ? unicode_word_characters() : word_characters(m_ignore_case);
                break;
            case U'p':
            case U'P':
                fail("unicode property escapes are not supported");
            default:
                return std::nullopt;
        }
        ++m_i;
        // Folding comes before complementing, since complement() expects a folded set when case is
        // ignored.
        if (m_ignore_case) {
            base = fold_set(base);
        }
        if (c == U'D' || c == U'S' || c == U'W') {
            return complement(base);
        }
        return base;
    }

    CharSet complement(const CharSet& set) const {
        // With case ignored, sets hold folded members only. The complement of {a} within all code
        // points would contain "A"; the folded universe leaves it out.
        if (m_ignore_case) {
            return set.complement_in(folded_universe());
        }
        CharSet all;
        all.add(0, 0x10FFFF);
        return set.complement_in(all);
    }

    // A CharacterEscape after the backslash; in a class also the reserved punctuators and \b.
    char32_t parse_character_escape(bool in_class) {
        if (at_end()) {
            fail("\\ at end of pattern");
        }
        const char32_t c = m_p[m_i++];
        switch (c) {
            case U'f':
                return 0x0C;
            case U'n':
                return 0x0A;
            case U'r':
                return 0x0D;
            case U't':
                return 0x09;
            case U'v':
                return 0x0B;
            case U'c': {
                const char32_t l = peek();
                if ((l >= U'a' && l <= U'z') || (l >= U'A' && l <= U'Z')) {
                    ++m_i;
                    // Upper and lower case give the same control code: J is 74 and j is 106, and
                    // both leave 10, the line feed.
                    return l % 32;
                }
                fail("invalid unicode escape");
            }
            case U'0':
                if (peek() >= U'0' && peek() <= U'9') {
                    fail("invalid decimal escape");
                }
                return 0;
            case U'x': {
                const int h = hex_value(peek());
                const int l = hex_value(peek(1));
                if (h < 0 || l < 0) {
                    fail("invalid escape");
                }
                m_i += 2;
                return static_cast<char32_t>(h * 16 + l);
            }
            case U'u':
                return parse_unicode_escape_body();
            case U'b':
                if (in_class) {
                    return 0x08;
                }
                break;
            case U'/':
                return c;
            default:
                break;
        }
        if (is_syntax_character(c)) {
            return c;
        }
        if (in_class && is_class_set_reserved_punctuator(c)) {
            return c;
        }
        fail("invalid escape");
    }

    // After "\u": four hex digits (a surrogate pair of two escapes joins) or "{hex}".
    char32_t parse_unicode_escape_body() {
        if (eat(U'{')) {
            uint64_t value = 0;
            size_t count = 0;
            while (hex_value(peek()) >= 0) {
                value = value * 16 + static_cast<uint64_t>(hex_value(peek()));
                // Checked after each digit, so the value cannot overflow however many digits there
                // are, while leading zeros remain allowed.
                if (value > 0x10FFFF) {
                    fail("invalid unicode escape");
                }
                ++m_i;
                ++count;
            }
            if (count == 0 || !eat(U'}')) {
                fail("invalid unicode escape");
            }
            return static_cast<char32_t>(value);
        }
        // Reads four hex digits at an offset from the cursor without moving it, or returns -1.
        // This lets a possible second escape be examined before deciding to consume it.
        const auto read4 = [this](size_t at) -> int {
            int v = 0;
            for (size_t k = 0; k < 4; ++k) {
                const int h = hex_value(m_i + at + k < m_p.size() ? m_p[m_i + at + k] : 0);
                if (h < 0) {
                    return -1;
                }
                v = v * 16 + h;
            }
            return v;
        };
        const int lead = read4(0);
        if (lead < 0) {
            fail("invalid unicode escape");
        }
        m_i += 4;
        if (lead >= 0xD800 && lead <= 0xDBFF && peek() == U'\\' && peek(1) == U'u') {
            const int trail = read4(2);
            if (trail >= 0xDC00 && trail <= 0xDFFF) {
                m_i += 6;
                return static_cast<char32_t>(0x10000 + ((lead - 0xD800) << 10) + (trail - 0xDC00));
            }
        }
        return static_cast<char32_t>(lead);
    }

    // After "[": the class up to and including "]".
    CharSet parse_class() {
        if (++m_depth > kMaxNesting) {
            fail("regular expression nested too deeply");
        }
        const bool negate = eat(U'^');
        CharSet set = parse_class_contents();
        if (!eat(U']')) {
            fail("unterminated character class");
        }
        --m_depth;
        // The operand sets are already folded when case is ignored, as complement() requires. An
        // empty class matches nothing, so [^] becomes the whole universe.
        return negate ? complement(set) : set;
    }

    CharSet parse_class_contents() {
        if (peek() == U']') {
            return {};
        }
        ClassOperand first = parse_class_operand();
        // The operator after the first operand fixes the kind of the whole class. Mixing is
        // refused, as in [a&&b--c], and a range as an operand needs its own brackets: [\w&&[a-z]].
        if (peek() == U'&' && peek(1) == U'&') {
            CharSet result = std::move(first.set);
            while (eat(U"&&")) {
                if (peek() == U'&') {
                    fail("invalid set operation in character class");
                }
                result = result.intersect(parse_class_operand().set);
            }
            if (peek() != U']') {
                fail("invalid set operation in character class");
            }
            return result;
        }
        if (peek() == U'-' && peek(1) == U'-') {
            CharSet result = std::move(first.set);
            // Subtraction runs left to right: [\w--a--b] removes a, then b.
            while (eat(U"--")) {
                result = result.minus(parse_class_operand().set);
            }
            if (peek() != U']') {
                fail("invalid set operation in character class");
            }
            return result;
        }
        CharSet result;
        add_union_member(result, std::move(first));
        while (peek() != U']') {
            if (at_end()) {
                fail("unterminated character class");
            }
            // Reached once the class is a union, where a set operator is no longer allowed:
            // [ab&&c] fails, [[ab]&&c] does not.
            if ((peek() == U'&' && peek(1) == U'&') || (peek() == U'-' && peek(1) == U'-')) {
                fail("invalid set operation in character class");
            }
            add_union_member(result, parse_class_operand());
        }
        return result;
    }

    // Adds an operand, or the range it starts, to a class union.
    void add_union_member(CharSet& result, ClassOperand operand) {
        // Two dashes are left alone because they mean subtraction. An operand without a single
        // character, such as \d, starts no range, so the dash in [\d-z] is then refused as a raw
        // operand.
        if (operand.single && peek() == U'-' && peek(1) != U'-') {
            ++m_i;
            const ClassOperand last = parse_class_operand();
            if (!last.single) {
                fail("invalid character class range");
            }
            // The order is tested on the characters as written and the whole range is folded
            // afterwards. Ignoring case, [Z-a] runs from 0x5A to 0x61 and is valid, though folding
            // the ends first would give z to a, out of order.
            if (*operand.single > *last.single) {
                fail("range out of order in character class");
            }
            CharSet range;
            range.add(*operand.single, *last.single);
            result.add_all(m_ignore_case ? fold_set(range) : range);
            return;
        }
        result.add_all(operand.set);
    }

    ClassOperand parse_class_operand() {
        if (at_end()) {
            fail("unterminated character class");
        }
        const char32_t c = peek();
        ClassOperand op;
        if (c == U'[') {
            ++m_i;
            // The single character stays unset even for [a], so a nested class can never be a
            // range end.
            op.set = parse_class();
            return op;
        }
        char32_t value = 0;
        if (c == U'\\') {
            ++m_i;
            if (peek() == U'q') {
                fail("class string disjunctions are not supported");
            }
            if (auto set = parse_class_escape()) {
                op.set = std::move(*set);
                return op;
            }
            value = parse_character_escape(true);
        } else {
            if (is_class_set_syntax_character(c)) {
                fail("invalid character in character class");
            }
            if (is_double_punctuator_char(c) && peek(1) == c) {
                fail("invalid set operation in character class");
            }
            ++m_i;
            value = c;
        }
        op.single = value;
        const char32_t stored = m_ignore_case ? simple_case_fold(value) : value;
        op.set.add(stored, stored);
        return op;
    }

    void resolve_names(Node& node, int depth) {
        // Numeric references have an empty name and already carry their number. The walk runs
        // after the whole parse, so \k<n> may precede the group it names.
        if (node.kind == Node::Kind::BackReference && !node.reference_name.empty()) {
            auto it = m_names.find(node.reference_name);
            if (it == m_names.end()) {
                fail("invalid named capture referenced");
            }
            node.capture = it->second;
        }
        for (auto& child : node.children) {
            resolve_names(*child, depth + 1);
        }
    }

    const std::u32string& m_p;
    Program& m_program;
    bool m_ignore_case;
    bool m_unicode_classes;
    size_t m_i = 0;
    // Current nesting of disjunctions and classes together.
    int m_depth = 0;
    // Number given to the latest group opened so far; it also serves to find the captures inside a
    // repeated atom.
    uint32_t m_capture_count = 0;
    uint32_t m_total_captures = 0;
    std::map<std::string, uint32_t> m_names;
};

}  // namespace

// Throws SyntaxError on a bad pattern, in which case program.sets may already have gained entries
// while capture_count has not been written.
std::unique_ptr<Node> parse_pattern(const std::u32string& pattern, Program& program) {
    return Parser(pattern, program).parse();
}

}  // namespace veltrum::regex
