// Code generation and the backtracking matcher of the regular-expression engine.
//
// The matcher keeps its choice points and the values to restore on an explicit stack, so a long
// input costs heap entries (bounded by Limits) rather than native stack frames.

#include <algorithm>

#include "base/regex.h"
#include "base/regex_program.h"
#include "base/utf8.h"

namespace veltrum::regex {

namespace {

// Turns the syntax tree into a flat instruction list for Matcher by walking it depth first. Jump
// targets not yet known are patched once here() reaches them. Instructions are addressed by index,
// because a push_back can move the vector.
class CodeGenerator {
public:
    explicit CodeGenerator(Program& program) : m_program(program) {}

    void emit_node(const Node& node) {
        switch (node.kind) {
            case Node::Kind::Empty:
                break;
            case Node::Kind::Char:
                emit({Op::Char, node.ch});
                break;
            case Node::Kind::Any:
                emit({Op::Any});
                break;
            case Node::Kind::Set:
                emit({Op::Set, node.set_index});
                break;
            case Node::Kind::LineStart:
                emit({Op::LineStart});
                break;
            case Node::Kind::LineEnd:
                emit({Op::LineEnd});
                break;
            case Node::Kind::WordBoundary:
                emit({Op::WordBoundary});
                break;
            case Node::Kind::NotWordBoundary:
                emit({Op::NotWordBoundary});
                break;
            case Node::Kind::BackReference:
                emit({Op::BackReference, node.capture});
                break;
            case Node::Kind::Sequence:
                for (const auto& child : node.children) {
                    emit_node(*child);
                }
                break;
            case Node::Kind::Group:
                // Capture number 0 marks a group that does not capture. Group n writes its start
                // to slot 2n and its end to slot 2n + 1, so group 3 uses 6 and 7; slots 0 and 1
                // are left for the whole match.
                if (node.capture > 0) {
                    emit({Op::Save, node.capture * 2});
                }
                emit_node(*node.children[0]);
                if (node.capture > 0) {
                    emit({Op::Save, node.capture * 2 + 1});
                }
                break;
            case Node::Kind::Alternation:
                emit_alternation(node);
                break;
            case Node::Kind::Repeat:
                emit_repeat(node);
                break;
            case Node::Kind::Look: {
                const uint32_t look =
                    emit({Op::Look, 0, 0, (node.behind ? 1u : 0u) | (node.negate ? 2u : 0u)});
                // x is where the body starts and y the instruction after the body's own Match,
                // where the outer program resumes. In the flags, 1 means behind and 2 means
                // negated; run_look reads the same bits.
                code()[look].x = here();
                emit_node(*node.children[0]);
                emit({Op::Match});
                code()[look].y = here();
                break;
            }
        }
    }

private:
    std::vector<Instruction>& code() { return m_program.code; }
    uint32_t here() const { return static_cast<uint32_t>(m_program.code.size()); }

    uint32_t emit(Instruction instruction) {
        // Counted repeats are unrolled and multiply when nested, so (?:a{1000}){1000} asks for a
        // million Chars. compile reports the SyntaxError as its error text.
        if (m_program.code.size() >= kMaxProgramSize) {
            throw SyntaxError("regular expression too large");
        }
        m_program.code.push_back(instruction);
        return here() - 1;
    }

    // For a|b the result is 0 Split(1, 3), 1 Char a, 2 Jump 4, 3 Char b, with 4 the next
    // instruction. Split tries x first, so the leftmost alternative wins even when a later one
    // would match more. The last alternative needs neither Split nor Jump.
    void emit_alternation(const Node& node) {
        std::vector<uint32_t> jumps_to_end;
        for (size_t i = 0; i < node.children.size(); ++i) {
            if (i + 1 < node.children.size()) {
                const uint32_t split = emit({Op::Split});
                code()[split].x = here();
                emit_node(*node.children[i]);
                jumps_to_end.push_back(emit({Op::Jump}));
                code()[split].y = here();
            } else {
                emit_node(*node.children[i]);
            }
        }
        for (uint32_t jump : jumps_to_end) {
            code()[jump].x = here();
        }
    }

    // One pass through the repeated atom. Captures inside it start every pass unset, and a pass
    // beyond the minimum must consume input (an empty pass fails, which ends the loop).
    void emit_pass(const Node& node, bool optional_pass, uint32_t reg) {
        if (optional_pass) {
            emit({Op::Mark, reg});
        }
        // Without the Reset, (?:(a)|b)* on "ab" would still report "a" for group 1 after the
        // second pass, which took b.
        if (node.first_capture < node.end_capture) {
            emit({Op::Reset, node.first_capture * 2, node.end_capture * 2});
        }
        emit_node(*node.children[0]);
        if (optional_pass) {
            emit({Op::Check, reg});
        }
    }

    // Unrolls the required passes, then adds either a loop or one guarded copy per optional pass.
    // a* gives 0 Split(1, 5), 1 Mark, 2 Char a, 3 Check, 4 Jump 0; a{2,4} gives two plain Chars,
    // then Split, Mark, Char, Check twice, both Splits leaving to 10. The copies share one
    // register, since a pass reaches its Check before the next one's Mark.
    void emit_repeat(const Node& node) {
        const uint32_t reg = m_program.register_count++;
        for (uint32_t i = 0; i < node.min; ++i) {
            emit_pass(node, false, reg);
        }
        if (node.max == kInfinite) {
            const uint32_t loop = emit({Op::Split});
            const uint32_t body = here();
            emit_pass(node, true, reg);
            emit({Op::Jump, loop});
            set_split(loop, body, here(), node.greedy);
            return;
        }
        std::vector<uint32_t> splits;
        for (uint32_t i = node.min; i < node.max; ++i) {
            const uint32_t split = emit({Op::Split});
            splits.push_back(split);
            code()[split].x = here();
            emit_pass(node, true, reg);
        }
        for (uint32_t split : splits) {
            set_split(split, code()[split].x, here(), node.greedy);
        }
    }

    // Split tries x and keeps y for later, so greediness is just the order of the two targets: a*
    // gets Split(1, 5) and a*? gets Split(5, 1).
    void set_split(uint32_t split, uint32_t body, uint32_t exit, bool greedy) {
        code()[split].x = greedy ? body : exit;
        code()[split].y = greedy ? exit : body;
    }

    Program& m_program;
};

// The largest size_t, which no input position can reach. It marks a slot or register not written
// yet and, as required_end, a run that may end anywhere.
constexpr size_t kUnset = static_cast<size_t>(-1);

bool is_line_terminator(char32_t c) {
    return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029;
}

// Runs a program from one start position at a time. The step and entry counts live here, not in
// run, so successive starts of one exec and nested lookarounds draw on the same budgets. The
// program, input and limits are held by reference and have to outlive the matcher.
class Matcher {
public:
    Matcher(const Program& program, const std::u32string& input, const Regex::Limits& limits)
        : m_program(program), m_input(input), m_limits(limits) {}

    enum class Status { Match, NoMatch, Limit };

    // Takes the first way through the program in priority order and leaves its captures in slots.
    // On NoMatch the writes to slots and regs have been undone; on Limit they stay as they were at
    // that moment. A required_end other than kUnset accepts only a match that ends there.
    Status run(uint32_t start_pc, size_t start_pos, std::vector<size_t>& slots,
               std::vector<size_t>& regs, size_t required_end, int depth) {
        std::vector<Entry> stack;
        uint32_t pc = start_pc;
        size_t pos = start_pos;
        const auto& code = m_program.code;
        const size_t n = m_input.size();
        const bool fold = m_program.ignore_case;

        const auto push = [&](Entry e) { return push_entry(stack, e); };
        const auto release = [&] { m_entries -= stack.size(); };

        while (true) {
            if (++m_steps > m_limits.max_steps) {
                release();
                return Status::Limit;
            }
            const Instruction& in = code[pc];
            bool ok = true;
            switch (in.op) {
                case Op::Char:
                    // Only the input side is folded, so with ignore_case the program has to hold
                    // folded code points: an input A arrives as a and would never equal a stored
                    // A. The same goes for the sets below.
                    if (pos < n && (fold ? simple_case_fold(m_input[pos]) : m_input[pos]) == in.x) {
                        ++pos;
                        ++pc;
                    } else {
                        ok = false;
                    }
                    break;
                case Op::Set:
                    if (pos < n && m_program.sets[in.x].contains(
                                       fold ? simple_case_fold(m_input[pos]) : m_input[pos])) {
                        ++pos;
                        ++pc;
                    } else {
                        ok = false;
                    }
                    break;
                case Op::Any:
                    if (pos < n && !is_line_terminator(m_input[pos])) {
                        ++pos;
                        ++pc;
                    } else {
                        ok = false;
                    }
                    break;
                case Op::Split:
                    // The alternative y is kept with the current position, then x is tried; a
                    // later failure resumes at y from that position.
                    if (!push({Entry::Branch, in.y, pos})) {
                        release();
                        return Status::Limit;
                    }
                    pc = in.x;
                    break;
                case Op::Jump:
                    pc = in.x;
                    break;
                case Op::Save:
                    if (!push({Entry::Slot, in.x, slots[in.x]})) {
                        release();
                        return Status::Limit;
                    }
                    slots[in.x] = pos;
                    ++pc;
                    break;
                case Op::Mark:
                    if (!push({Entry::Register, in.x, regs[in.x]})) {
                        release();
                        return Status::Limit;
                    }
                    regs[in.x] = pos;
                    ++pc;
                    break;
                case Op::Check:
                    // In (?:)* the pass ends where Mark recorded that it began, so Check fails and
                    // backtracking takes the exit saved by Split. Without it, the loop would go
                    // round at the same position until a limit stopped it.
                    ok = regs[in.x] != pos;
                    ++pc;
                    break;
                case Op::Reset:
                    // Work that grows with the pattern or the input counts as steps too.
                    m_steps += (in.y - in.x) / 2;
                    for (uint32_t s = in.x; s < in.y && ok; ++s) {
                        if (slots[s] != kUnset) {
                            if (!push({Entry::Slot, s, slots[s]})) {
                                release();
                                return Status::Limit;
                            }
                            slots[s] = kUnset;
                        }
                    }
                    ++pc;
                    break;
                case Op::LineStart:
                    ok = pos == 0;
                    ++pc;
                    break;
                case Op::LineEnd:
                    ok = pos == n;
                    ++pc;
                    break;
                case Op::WordBoundary:
                case Op::NotWordBoundary: {
                    const bool a = pos > 0 && is_word(m_input[pos - 1]);
                    const bool b = pos < n && is_word(m_input[pos]);
                    // A boundary has a word character on exactly one side, and the ends of the
                    // input count as non-word. In "ab", \b holds at 0 (false, true) and \B at 1
                    // (true, true).
                    ok = (a != b) == (in.op == Op::WordBoundary);
                    ++pc;
                    break;
                }
                case Op::BackReference: {
                    const size_t s = slots[std::size_t{in.x} * 2];
                    const size_t e = slots[in.x * 2 + 1];
                    // A group that is unset, or still open as in (a\1), matches the empty string:
                    // ok stays true and pos does not move.
                    if (s != kUnset && e != kUnset && e >= s) {
                        const size_t len = e - s;
                        m_steps += len;
                        if (pos + len > n) {
                            ok = false;
                        }
                        for (size_t k = 0; ok && k < len; ++k) {
                            char32_t a = m_input[s + k];
                            char32_t b = m_input[pos + k];
                            if (fold) {
                                a = simple_case_fold(a);
                                b = simple_case_fold(b);
                            }
                            ok = a == b;
                        }
                        if (ok) {
                            pos += len;
                        }
                    }
                    ++pc;
                    break;
                }
                case Op::Look: {
                    // The body runs on its own stack, which is gone once it succeeds, so a later
                    // failure goes back to a choice made before the lookaround, not into it. The
                    // outer position stays put either way.
                    const Status st = run_look(in, pos, slots, regs, depth, stack);
                    if (st == Status::Limit) {
                        release();
                        return Status::Limit;
                    }
                    ok = st == Status::Match;
                    pc = in.y;
                    break;
                }
                case Op::Match:
                    // A lookbehind body that ends elsewhere than required_end backtracks for
                    // another way to land there. For (?<=a|ab) at 2 in "ab", the start at 0 first
                    // takes a, which ends at 1 and is rejected, then ab, which ends at 2.
                    if (required_end == kUnset || pos == required_end) {
                        slots[1] = pos;
                        release();
                        return Status::Match;
                    }
                    ok = false;
                    break;
            }
            if (ok) {
                continue;
            }
            // Backtrack to the latest choice point, undoing what was written since.
            bool resumed = false;
            while (!stack.empty()) {
                const Entry e = stack.back();
                stack.pop_back();
                --m_entries;
                if (e.kind == Entry::Slot) {
                    slots[e.index] = e.value;
                } else if (e.kind == Entry::Register) {
                    regs[e.index] = e.value;
                } else {
                    pc = e.index;
                    pos = e.value;
                    resumed = true;
                    break;
                }
            }
            if (!resumed) {
                return Status::NoMatch;
            }
        }
    }

private:
    // For Branch, index is the program counter to resume at and value the input position;
    // otherwise index names the slot or register to restore and value is its old content.
    struct Entry {
        enum Kind : uint8_t { Branch, Slot, Register };
        Kind kind;
        uint32_t index;
        size_t value;
    };

    bool push_entry(std::vector<Entry>& stack, Entry e) {
        // The count covers this stack and those of the outer runs waiting on it, so nesting
        // lookarounds does not multiply the limit.
        if (++m_entries > m_limits.max_backtrack_entries) {
            return false;
        }
        stack.push_back(e);
        return true;
    }

    bool is_word(char32_t c) const {
        if (m_program.unicode_classes) {
            return m_program.unicode_words.contains(c) ||
                   (m_program.ignore_case && m_program.unicode_words.contains(simple_case_fold(c)));
        }
        const auto basic = [](char32_t v) {
            return (v >= U'a' && v <= U'z') || (v >= U'A' && v <= U'Z') ||
                   (v >= U'0' && v <= U'9') || v == U'_';
        };
        return basic(c) || (m_program.ignore_case && basic(simple_case_fold(c)));
    }

    // Runs a lookaround's sub-program. A positive lookaround that matches keeps the captures it
    // made (recorded on the caller's stack so backtracking undoes them); a negative one never
    // changes captures.
    Status run_look(const Instruction& in, size_t pos, std::vector<size_t>& slots,
                    std::vector<size_t>& regs, int depth, std::vector<Entry>& stack) {
        const bool behind = (in.z & 1u) != 0;
        const bool negate = (in.z & 2u) != 0;
        std::vector<size_t> sub_slots;
        std::vector<size_t> sub_regs = regs;
        m_steps += (slots.size() + regs.size()) / 8;
        Status st = Status::NoMatch;
        if (!behind) {
            sub_slots = slots;
            st = run(in.x, pos, sub_slots, sub_regs, kUnset, depth + 1);
        } else {
            // Try the starts nearest to the current position first.
            for (size_t start = pos + 1; start-- > 0;) {
                m_steps += slots.size() / 8;
                sub_slots = slots;
                st = run(in.x, start, sub_slots, sub_regs, pos, depth + 1);
                if (st != Status::NoMatch) {
                    break;
                }
            }
        }
        if (st == Status::Limit) {
            return st;
        }
        const bool matched = st == Status::Match;
        // Covers both failures in one test: a positive lookaround that did not match (false,
        // false) and a negative one that did (true, true). Past this point, matched implies a
        // positive one.
        if (matched == negate) {
            return Status::NoMatch;
        }
        if (matched) {
            // Slots 0 and 1 belong to the whole match, not to the lookaround.
            for (uint32_t s = 2; s < slots.size(); ++s) {
                if (sub_slots[s] != slots[s]) {
                    if (!push_entry(stack, {Entry::Slot, s, slots[s]})) {
                        return Status::Limit;
                    }
                    slots[s] = sub_slots[s];
                }
            }
        }
        return Status::Match;
    }

    const Program& m_program;
    const std::u32string& m_input;
    const Regex::Limits& m_limits;
    uint64_t m_steps = 0;
    size_t m_entries = 0;
};

}  // namespace

// Parses, generates code and closes it with a Match. A SyntaxError or bad_alloc on the way comes
// back as error text with regex left empty.
Regex::Compiled Regex::compile(std::string_view pattern, Case case_mode, Classes classes) {
    Compiled result;
    try {
        auto program = std::make_shared<Program>();
        program->ignore_case = case_mode == Case::Insensitive;
        program->unicode_classes = classes == Classes::Unicode;
        if (program->unicode_classes) {
            program->unicode_words = unicode_word_characters();
        }
        const std::u32string source = utf8::decode(pattern);
        const auto root = parse_pattern(source, *program);
        CodeGenerator(*program).emit_node(*root);
        program->code.push_back({Op::Match});
        // Looks at the first instruction only: ^a is anchored, while ^a|^b starts with a Split and
        // (^a) with a Save, so those are tried at each start. An anchor overlooked here costs
        // time, not correctness.
        program->anchored = !program->code.empty() && program->code[0].op == Op::LineStart;
        result.regex = Regex(std::move(program));
    } catch (const SyntaxError& e) {
        result.error = std::string("Invalid regular expression: ") + e.what();
    } catch (const std::bad_alloc&) {
        result.error = "Invalid regular expression: out of memory";
    }
    return result;
}

size_t Regex::capture_count() const {
    return m_program->capture_count;
}

Regex::Result Regex::exec(std::string_view input, const Limits& limits) const {
    Result result;
    const Program& program = *m_program;
    const std::u32string text = utf8::decode(input);
    Matcher matcher(program, text, limits);
    const size_t slot_count = (std::size_t{program.capture_count} + 1) * 2;
    std::vector<size_t> slots;
    std::vector<size_t> regs;
    // The end of the text is a valid start too, so x* on an empty input still gets its empty match
    // at 0.
    const size_t last_start = program.anchored ? 0 : text.size();
    for (size_t start = 0; start <= last_start; ++start) {
        slots.assign(slot_count, kUnset);
        regs.assign(program.register_count, kUnset);
        slots[0] = start;
        Matcher::Status st = Matcher::Status::NoMatch;
        try {
            st = matcher.run(0, start, slots, regs, kUnset, 0);
        } catch (const std::bad_alloc&) {
            st = Matcher::Status::Limit;
        }
        if (st == Matcher::Status::Limit) {
            result.outcome = Outcome::LimitExceeded;
            return result;
        }
        if (st == Matcher::Status::Match) {
            result.outcome = Outcome::Match;
            for (size_t g = 0; g <= program.capture_count; ++g) {
                const size_t s = slots[g * 2];
                const size_t e = slots[g * 2 + 1];
                // A group that was skipped or reset answers nothing, whereas one that matched the
                // empty string has s == e and answers an empty string.
                if (s == kUnset || e == kUnset || e < s) {
                    result.groups.emplace_back(std::nullopt);
                } else {
                    result.groups.emplace_back(
                        utf8::encode(std::u32string_view(text).substr(s, e - s)));
                }
            }
            return result;
        }
    }
    return result;
}

}  // namespace veltrum::regex
