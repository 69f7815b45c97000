/*
 * Compiles wildcard patterns into a token list and matches labels against it. Compilation walks
 * the text once and stores literals as byte ranges of the kept text and sets as index ranges of
 * one shared table; matching then advances through tokens and label together. Both use the same
 * UTF-8 decoder, but an invalid byte rejects a pattern while in a label it counts as one
 * character.
 */
#include "base/glob.h"

#include <limits>

namespace veltrum::glob {
namespace {

// One decoded character. The length is at least 1 even for an invalid byte, so a caller that
// advances by it moves forward.
struct Decoded {
    char32_t code_point;
    std::size_t length;
    bool valid;
};

// Decodes the UTF-8 sequence at `i` (which is inside `text`). An invalid sequence yields its first
// byte alone, as a value above the Unicode range so that no set can contain it.
Decoded decode(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const Decoded invalid{0x110000u + lead, 1, false};
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // The lead byte's high bits give the length, its low bits the first part of the value;
    // `minimum` is the smallest code point that needs that length.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return invalid;
    }
    if (text.size() - i < length) {
        return invalid;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return invalid;
        }
        // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 0xC0 | 0x29 =
        // 0xE9.
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong forms (C0 80 gives 0, below 0x80), surrogates and values past the Unicode
    // range.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return invalid;
    }
    return {value, length, true};
}

}  // namespace

CompileResult Pattern::compile(std::string_view text) {
    // Tokens hold 32-bit offsets and counts. Since each set range uses up at least one byte of
    // text, this limit covers the range indexes too.
    if (text.size() > std::numeric_limits<uint32_t>::max()) {
        return {std::nullopt, "pattern too long"};
    }
    Pattern pattern;
    pattern.m_text = std::string(text);
    auto& tokens = pattern.m_tokens;
    auto& ranges = pattern.m_ranges;
    const auto at = [](std::size_t i) { return static_cast<uint32_t>(i); };

    std::size_t i = 0;
    while (i < text.size()) {
        const Decoded c = decode(text, i);
        if (!c.valid) {
            return {std::nullopt, "pattern is not valid UTF-8"};
        }
        if (c.code_point == '*') {
            // A run of asterisks means the same as one.
            if (tokens.empty() || tokens.back().op != Op::AnyRun) {
                tokens.push_back({Op::AnyRun, 0, 0});
            }
            pattern.m_plain = false;
            ++i;
        } else if (c.code_point == '?') {
            tokens.push_back({Op::AnyChar, 0, 0});
            pattern.m_plain = false;
            ++i;
        } else if (c.code_point == '[') {
            const std::size_t open = i;
            ++i;
            Op op = Op::Set;
            if (i < text.size() && text[i] == '!') {
                op = Op::NegatedSet;
                ++i;
            }
            const std::size_t first_range = ranges.size();
            bool closed = false;
            // A "]" in first place is a member: "[]a]" holds "]" and "a", while "[]" finds no
            // closing bracket and is refused.
            bool first = true;
            while (i < text.size()) {
                const Decoded low = decode(text, i);
                if (!low.valid) {
                    return {std::nullopt, "pattern is not valid UTF-8"};
                }
                if (low.code_point == ']' && !first) {
                    closed = true;
                    ++i;
                    break;
                }
                first = false;
                i += low.length;
                // A single member is stored as a range of one, so "[a-c_]" gives a to c and _ to
                // _.
                char32_t high = low.code_point;
                // "a-z" is a range unless the "-" is the last member ("[a-]").
                if (i + 1 < text.size() && text[i] == '-' && text[i + 1] != ']') {
                    const Decoded end = decode(text, i + 1);
                    if (!end.valid) {
                        return {std::nullopt, "pattern is not valid UTF-8"};
                    }
                    if (end.code_point < low.code_point) {
                        return {std::nullopt, "reversed range in bracket expression at offset " +
                                                  std::to_string(open)};
                    }
                    high = end.code_point;
                    i += 1 + end.length;
                }
                ranges.push_back({low.code_point, high});
            }
            if (!closed) {
                return {std::nullopt,
                        "unterminated bracket expression at offset " + std::to_string(open)};
            }
            // Sets lie one after another in the table: "[ab][0-9]" makes the tokens (0, 2) and (2,
            // 1).
            tokens.push_back({op, at(first_range), at(ranges.size() - first_range)});
            pattern.m_plain = false;
        } else {
            // Neighbouring literal characters share one token, so "main-*" is a literal of 5 bytes
            // and an asterisk.
            if (!tokens.empty() && tokens.back().op == Op::Literal) {
                tokens.back().length += at(c.length);
            } else {
                tokens.push_back({Op::Literal, at(i), at(c.length)});
            }
            i += c.length;
        }
    }
    return {std::move(pattern), {}};
}

bool Pattern::set_contains(const Token& token, char32_t c) const {
    for (uint32_t k = token.begin; k < token.begin + token.length; ++k) {
        if (m_ranges[k].first <= c && c <= m_ranges[k].last) {
            return true;
        }
    }
    return false;
}

bool Pattern::matches(std::string_view label) const {
    // An empty pattern also ends here and matches just the empty label.
    if (m_plain) {
        return label == m_text;
    }
    // Greedy matching with one backtrack point: the latest asterisk. When the tokens after it
    // fail, the asterisk takes one more character and they are tried again. Earlier asterisks
    // never need to be revisited, because the latest one can absorb whatever they would.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    // `t` is the current token and `s` a byte offset in the label. For "a*c" on "abcc" the
    // asterisk starts at offset 1; "c" fails there, matches at 2 but leaves a character over, then
    // matches at 3 and ends the label.
    std::size_t t = 0;
    std::size_t s = 0;
    std::size_t star_token = none;
    std::size_t star_subject = 0;
    const std::string_view text = m_text;
    while (true) {
        if (t < m_tokens.size()) {
            const Token& token = m_tokens[t];
            if (token.op == Op::AnyRun) {
                star_token = t++;
                star_subject = s;
                continue;
            }
            if (token.op == Op::Literal) {
                // `s` never passes the end of the label, so substr cannot throw.
                if (label.substr(s).starts_with(text.substr(token.begin, token.length))) {
                    s += token.length;
                    ++t;
                    continue;
                }
            } else if (s < label.size()) {
                const Decoded c = decode(label, s);
                // A set needs the character inside, a negated set needs it outside; an invalid
                // byte is in no range, so "[!0-9]" accepts it.
                if (token.op == Op::AnyChar ||
                    set_contains(token, c.code_point) == (token.op == Op::Set)) {
                    s += c.length;
                    ++t;
                    continue;
                }
            }
        } else if (s == label.size()) {
            // Running out of tokens is a match only at the label's end; otherwise the latest
            // asterisk has to take more.
            return true;
        }
        if (star_token == none || star_subject >= label.size()) {
            return false;
        }
        // Moving by a whole character keeps a retry from starting inside a multi-byte sequence,
        // and the steady advance ends the loop.
        star_subject += decode(label, star_subject).length;
        s = star_subject;
        t = star_token + 1;
    }
}

}  // namespace veltrum::glob
