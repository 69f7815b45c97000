// The pattern-string syntax of URL patterns: tokenizer, parser into parts, and generation of
// the regular expression and of the normalized pattern string from the parts.

#include <algorithm>
#include <set>

#include "base/regex.h"
#include "base/url_pattern_internal.h"
#include "base/utf8.h"

namespace veltrum::url::pattern {

// Turns the pattern string of one component into parts, and the parts into an anchored regular
// expression and a normalized pattern string. compile_component() drives the path: Tokenizer
// yields tokens that end in an End token, PatternParser groups them into parts and encodes their
// fixed text, and two generators read the same parts. The options' delimiter and prefix must be
// the same for parsing and generating, because wildcard parts store no expression and the
// generators rebuild it from the options. Capture groups and group names are produced in part
// order, so the two lists line up.
bool is_valid_name_code_point(char32_t c, bool first) {
    return first ? regex::is_id_start(c) : regex::is_id_continue(c);
}

namespace {

bool is_ascii(char32_t c) {
    return c < 0x80;
}

// Holds a reference to the input, which must outlive run(); the tokens own copies of their text.
// m_index is the start of the current token and m_next_index the position after the last code
// point read.
class Tokenizer {
public:
    Tokenizer(const std::u32string& input, TokenizePolicy policy)
        : m_input(input), m_policy(policy) {}

    std::vector<Token> run() {
        const size_t length = m_input.size();
        while (m_index < length) {
            // m_index moves when a token is added, so each branch has to add a token or throw for
            // the loop to advance.
            seek_and_get_next(m_index);
            const char32_t c = m_code_point;
            if (c == U'*') {
                add_default(TokenType::Asterisk);
            } else if (c == U'+' || c == U'?') {
                add_default(TokenType::OtherModifier);
            } else if (c == U'\\') {
                // A trailing backslash has nothing to escape, and get_next() would read past the
                // end.
                if (m_index == length - 1) {
                    error(m_next_index, m_index);
                    continue;
                }
                // The value begins after the backslash while the token's index stays on it: "\?"
                // gives the value "?".
                const size_t escaped_index = m_next_index;
                get_next();
                add_with_default_length(TokenType::EscapedChar, m_next_index, escaped_index);
            } else if (c == U'{') {
                add_default(TokenType::Open);
            } else if (c == U'}') {
                add_default(TokenType::Close);
            } else if (c == U':') {
                tokenize_name();
            } else if (c == U'(') {
                tokenize_regexp();
            } else {
                add_default(TokenType::Char);
            }
        }
        // The parsers rely on this empty token to stop, and an empty pattern consists of it alone.
        add_with_default_length(TokenType::End, m_index, m_index);
        return std::move(m_tokens);
    }

private:
    // Takes the longest valid name, so ":id2/" yields "id2" and leaves "/" for the next token. The
    // value leaves out the colon.
    void tokenize_name() {
        size_t name_position = m_next_index;
        const size_t name_start = name_position;
        while (name_position < m_input.size()) {
            seek_and_get_next(name_position);
            const bool first = name_position == name_start;
            if (!is_valid_name_code_point(m_code_point, first)) {
                break;
            }
            name_position = m_next_index;
        }
        // No valid first code point follows. In lenient mode just the ":" becomes an InvalidChar,
        // so in ":8080" the digits are tokenized as ordinary characters.
        if (name_position <= name_start) {
            error(name_start, m_index);
            return;
        }
        add_with_default_length(TokenType::Name, name_position, name_start);
    }

    // Finds the ")" that balances the opening one, counting nested parentheses and stepping over
    // escaped characters. On failure in lenient mode the "(" alone becomes an InvalidChar and the
    // text after it is tokenized afresh.
    void tokenize_regexp() {
        const size_t length = m_input.size();
        size_t depth = 1;
        size_t regexp_position = m_next_index;
        const size_t regexp_start = regexp_position;
        bool failed = false;
        while (regexp_position < length) {
            seek_and_get_next(regexp_position);
            // A leading "?" is refused because the text is later wrapped in "(" and ")", where it
            // would change the kind of group: "?:a" would give "(?:a)" and lose the capture.
            if (!is_ascii(m_code_point) ||
                (regexp_position == regexp_start && m_code_point == U'?')) {
                failed = true;
                break;
            }
            // The escaped character is consumed along with its backslash, so "\)" does not lower
            // the depth.
            if (m_code_point == U'\\') {
                if (regexp_position == length - 1) {
                    failed = true;
                    break;
                }
                get_next();
                if (!is_ascii(m_code_point)) {
                    failed = true;
                    break;
                }
                regexp_position = m_next_index;
                continue;
            }
            if (m_code_point == U')') {
                --depth;
                if (depth == 0) {
                    regexp_position = m_next_index;
                    break;
                }
            } else if (m_code_point == U'(') {
                ++depth;
                if (regexp_position == length - 1) {
                    failed = true;
                    break;
                }
                // A nested group must begin with "(?". A plain one, as in "(a(b))", would add a
                // capture with no entry in the group names and shift the groups after it. The
                // position is then restored so that the loop reads the "?" itself.
                const size_t temporary_position = m_next_index;
                get_next();
                if (m_code_point != U'?') {
                    failed = true;
                    break;
                }
                m_next_index = temporary_position;
            }
            regexp_position = m_next_index;
        }
        // The order of the tests matters: the unsigned subtraction is meaningful once depth is 0,
        // when at least the ")" was consumed. For "(ab)" the start is 1 and the position 4, giving
        // length 2; for "()" the length is 0, which is an error.
        if (failed || depth != 0 || regexp_position - regexp_start - 1 == 0) {
            error(regexp_start, m_index);
            return;
        }
        add(TokenType::Regexp, regexp_position, regexp_start, regexp_position - regexp_start - 1);
    }

    // Does no bounds check, so callers must make sure that m_next_index is below the input's
    // length.
    void get_next() {
        m_code_point = m_input[m_next_index];
        ++m_next_index;
    }

    void seek_and_get_next(size_t index) {
        m_next_index = index;
        get_next();
    }

    // Besides storing the token, this moves m_index to next_position, which is where the next
    // token starts.
    void add(TokenType type, size_t next_position, size_t value_position, size_t value_length) {
        Token token;
        token.type = type;
        token.index = m_index;
        token.value = m_input.substr(value_position, value_length);
        m_tokens.push_back(std::move(token));
        m_index = next_position;
    }

    void add_with_default_length(TokenType type, size_t next_position, size_t value_position) {
        add(type, next_position, value_position, next_position - value_position);
    }

    void add_default(TokenType type) { add_with_default_length(type, m_next_index, m_index); }

    // Strict mode throws. Lenient mode records the text as an InvalidChar and goes on, and since
    // callers pass a next_position beyond m_index, the tokenizer still advances.
    void error(size_t next_position, size_t value_position) {
        if (m_policy == TokenizePolicy::Strict) {
            throw PatternError("Invalid pattern: unexpected character at index " +
                               std::to_string(value_position));
        }
        add_with_default_length(TokenType::InvalidChar, next_position, value_position);
    }

    const std::u32string& m_input;
    TokenizePolicy m_policy;
    std::vector<Token> m_tokens;
    size_t m_index = 0;
    size_t m_next_index = 0;
    char32_t m_code_point = 0;
};

// Matches as few characters as possible, at least one, up to the delimiter. The delimiter "/"
// gives "[^\/]+?", and an empty one gives "[^]+?".
std::string segment_wildcard_regexp(const Options& options) {
    return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

constexpr std::string_view kFullWildcardRegexp = ".*";

std::string modifier_string(Modifier modifier) {
    switch (modifier) {
        case Modifier::ZeroOrMore:
            return "*";
        case Modifier::Optional:
            return "?";
        case Modifier::OneOrMore:
            return "+";
        case Modifier::None:
            break;
    }
    return "";
}

// Keeps references to the options and the encoding callback, so both must outlive run(). The token
// pointers it passes around point into m_tokens, which does not change during parsing.
class PatternParser {
public:
    PatternParser(std::vector<Token> tokens, const Options& options, const EncodingCallback& encode)
        : m_tokens(std::move(tokens)),
          m_options(options),
          m_encode(encode),
          m_segment_wildcard(segment_wildcard_regexp(options)) {}

    std::vector<Part> run() {
        while (m_index < m_tokens.size()) {
            // A character is taken before looking for a group because it may be the group's
            // prefix. In "/:id" with pathname options the "/" becomes the prefix of "id".
            const Token* char_token = try_consume(TokenType::Char);
            const Token* name_token = try_consume(TokenType::Name);
            const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
            if (name_token || regexp_or_wildcard) {
                std::u32string prefix = char_token ? char_token->value : std::u32string();
                // Any other character before a group is ordinary text. In "a:id" the "a" goes to
                // the pending text and the group gets no prefix.
                if (!prefix.empty() && utf8::encode(prefix) != m_options.prefix) {
                    m_pending_fixed += prefix;
                    prefix.clear();
                }
                maybe_add_part_from_pending();
                const Token* modifier_token = try_consume_modifier();
                add_part(prefix, name_token, regexp_or_wildcard, U"", modifier_token);
                continue;
            }
            const Token* fixed_token = char_token;
            if (!fixed_token) {
                fixed_token = try_consume(TokenType::EscapedChar);
            }
            if (fixed_token) {
                m_pending_fixed += fixed_token->value;
                continue;
            }
            // A brace group holds text, at most one matching group, more text and the closing
            // brace. A nested "{" or a second group fails at the required Close.
            if (try_consume(TokenType::Open)) {
                const std::u32string prefix = consume_text();
                name_token = try_consume(TokenType::Name);
                regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
                const std::u32string suffix = consume_text();
                consume_required(TokenType::Close);
                const Token* modifier_token = try_consume_modifier();
                add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier_token);
                continue;
            }
            // What is left must be the End token. A stray "}" or a modifier with nothing to
            // modify, like the "+" in "a+", throws here. Consuming End moves m_index past the last
            // token and ends the loop.
            maybe_add_part_from_pending();
            consume_required(TokenType::End);
        }
        return std::move(m_parts);
    }

private:
    // Needs m_index to be on a token. This holds because the End token is last and the loop stops
    // once it is consumed.
    const Token* try_consume(TokenType type) {
        const Token& next = m_tokens[m_index];
        if (next.type != type) {
            return nullptr;
        }
        ++m_index;
        return &next;
    }

    const Token* try_consume_modifier() {
        if (const Token* token = try_consume(TokenType::OtherModifier)) {
            return token;
        }
        return try_consume(TokenType::Asterisk);
    }

    // After a name, "*" is left alone so that it can be read as a modifier: ":id*" repeats the
    // group "id". In "**" the first is the wildcard and the second its modifier.
    const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
        const Token* token = try_consume(TokenType::Regexp);
        if (!name_token && !token) {
            token = try_consume(TokenType::Asterisk);
        }
        return token;
    }

    void consume_required(TokenType type) {
        if (!try_consume(type)) {
            throw PatternError("Invalid pattern: unexpected token at index " +
                               std::to_string(m_tokens[m_index].index));
        }
    }

    std::u32string consume_text() {
        std::u32string result;
        while (true) {
            const Token* token = try_consume(TokenType::Char);
            if (!token) {
                token = try_consume(TokenType::EscapedChar);
            }
            if (!token) {
                break;
            }
            result += token->value;
        }
        return result;
    }

    // Encodes adjacent text as one piece, so the callback sees "foo" and not three separate
    // letters.
    void maybe_add_part_from_pending() {
        if (m_pending_fixed.empty()) {
            return;
        }
        Part part;
        part.type = PartType::FixedText;
        part.value = m_encode(utf8::encode(m_pending_fixed));
        m_pending_fixed.clear();
        m_parts.push_back(std::move(part));
    }

    void add_part(const std::u32string& prefix, const Token* name_token,
                  const Token* regexp_or_wildcard, const std::u32string& suffix,
                  const Token* modifier_token) {
        Modifier modifier = Modifier::None;
        if (modifier_token) {
            if (modifier_token->value == U"?") {
                modifier = Modifier::Optional;
            } else if (modifier_token->value == U"*") {
                modifier = Modifier::ZeroOrMore;
            } else if (modifier_token->value == U"+") {
                modifier = Modifier::OneOrMore;
            }
        }
        // Braces without a group or modifier have no effect, so "a{b}c" becomes the single text
        // "abc". The suffix is empty in this case, as consume_text() already took the whole text
        // as the prefix.
        if (!name_token && !regexp_or_wildcard && modifier == Modifier::None) {
            m_pending_fixed += prefix;
            return;
        }
        maybe_add_part_from_pending();
        if (!name_token && !regexp_or_wildcard) {
            // Empty braces with a modifier, like "{}?", add no part.
            if (prefix.empty()) {
                return;
            }
            Part part;
            part.type = PartType::FixedText;
            part.value = m_encode(utf8::encode(prefix));
            part.modifier = modifier;
            m_parts.push_back(std::move(part));
            return;
        }
        std::string regexp_value;
        if (!regexp_or_wildcard) {
            regexp_value = m_segment_wildcard;
        } else if (regexp_or_wildcard->type == TokenType::Asterisk) {
            regexp_value = kFullWildcardRegexp;
        } else {
            regexp_value = utf8::encode(regexp_or_wildcard->value);
        }
        // An expression typed out in full is reduced to the wildcard it equals, so "(.*)" is the
        // same part as "*". The value is cleared because the type now says it all.
        PartType type = PartType::Regexp;
        if (regexp_value == m_segment_wildcard) {
            type = PartType::SegmentWildcard;
            regexp_value.clear();
        } else if (regexp_value == kFullWildcardRegexp) {
            type = PartType::FullWildcard;
            regexp_value.clear();
        }
        std::string name;
        if (name_token) {
            name = utf8::encode(name_token->value);
        } else {
            name = std::to_string(m_next_numeric_name++);
        }
        if (!m_names.insert(name).second) {
            throw PatternError("Invalid pattern: duplicate group name '" + name + "'");
        }
        Part part;
        part.type = type;
        part.value = std::move(regexp_value);
        part.modifier = modifier;
        part.name = std::move(name);
        // The callback also runs when the prefix or suffix is empty, so it must accept an empty
        // string.
        part.prefix = m_encode(utf8::encode(prefix));
        part.suffix = m_encode(utf8::encode(suffix));
        m_parts.push_back(std::move(part));
    }

    std::vector<Token> m_tokens;
    const Options& m_options;
    const EncodingCallback& m_encode;
    std::string m_segment_wildcard;
    std::vector<Part> m_parts;
    std::set<std::string> m_names;
    std::u32string m_pending_fixed;
    size_t m_index = 0;
    size_t m_next_numeric_name = 0;
};

bool starts_with_ascii_digit(const std::string& s) {
    return !s.empty() && s[0] >= '0' && s[0] <= '9';
}

// Four bytes are enough for the longest UTF-8 sequence. The cut may split a later character, but
// only the first one is used. An empty string gives 0.
char32_t first_code_point(const std::string& s) {
    const std::u32string decoded = utf8::decode(s.substr(0, std::min<size_t>(4, s.size())));
    return decoded.empty() ? 0 : decoded[0];
}

}  // namespace

std::vector<Token> tokenize(const std::u32string& input, TokenizePolicy policy) {
    return Tokenizer(input, policy).run();
}

// The decoded string is a temporary that lives until this expression ends. That is long enough,
// since the tokens hold copies of its text.
std::vector<Part> parse_pattern_string(std::string_view input, const Options& options,
                                       const EncodingCallback& encode) {
    if (input.size() > kMaxPatternLength) {
        throw PatternError("Invalid pattern: pattern too long");
    }
    return PatternParser(tokenize(utf8::decode(input), TokenizePolicy::Strict), options, encode)
        .run();
}

// Works byte by byte, which suits UTF-8 because the escaped characters are ASCII and bytes of
// longer sequences pass unchanged. "a.b" becomes "a\.b".
std::string escape_regexp_string(std::string_view input) {
    std::string result;
    for (char c : input) {
        if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) {
            result.push_back('\\');
        }
        result.push_back(c);
    }
    return result;
}

std::string escape_pattern_string(std::string_view input) {
    std::string result;
    for (char c : input) {
        if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) {
            result.push_back('\\');
        }
        result.push_back(c);
    }
    return result;
}

// Each part other than fixed text adds one capture and one name, in the same order. Where
// parentheses serve just for grouping they are written "(?:", so that they do not disturb this
// pairing.
std::pair<std::string, std::vector<std::string>> generate_regular_expression(
    const std::vector<Part>& parts, const Options& options) {
    std::string result = "^";
    std::vector<std::string> names;
    for (const Part& part : parts) {
        if (part.type == PartType::FixedText) {
            if (part.modifier == Modifier::None) {
                result += escape_regexp_string(part.value);
            } else {
                result +=
                    "(?:" + escape_regexp_string(part.value) + ")" + modifier_string(part.modifier);
            }
            continue;
        }
        names.push_back(part.name);
        std::string regexp_value = part.value;
        if (part.type == PartType::SegmentWildcard) {
            regexp_value = segment_wildcard_regexp(options);
        } else if (part.type == PartType::FullWildcard) {
            regexp_value = kFullWildcardRegexp;
        }
        const std::string modifier = modifier_string(part.modifier);
        const bool repeating =
            part.modifier == Modifier::ZeroOrMore || part.modifier == Modifier::OneOrMore;
        if (part.prefix.empty() && part.suffix.empty()) {
            if (!repeating) {
                result += "(" + regexp_value + ")" + modifier;
            } else {
                // The repetition is inside the capture, which then holds the whole repeated run
                // and not just the last round.
                result += "((?:" + regexp_value + ")" + modifier + ")";
            }
            continue;
        }
        const std::string prefix = escape_regexp_string(part.prefix);
        const std::string suffix = escape_regexp_string(part.suffix);
        if (!repeating) {
            result += "(?:" + prefix + "(" + regexp_value + ")" + suffix + ")" + modifier;
            continue;
        }
        // The suffix and prefix separate the repetitions. "/:id+" with pathname options becomes
        // "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))", so "/a/b" captures "a/b", without the leading
        // slash.
        result += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix +
                  "(?:" + regexp_value + "))*)" + suffix + ")";
        // The expression above requires one occurrence, so "*" makes the whole of it optional.
        if (part.modifier == Modifier::ZeroOrMore) {
            result += "?";
        }
    }
    result += "$";
    return {std::move(result), std::move(names)};
}

// Writes the parts back as a pattern, adding braces or escapes where neighbouring text would
// otherwise be read differently on a new parse.
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
    std::string result;
    for (size_t index = 0; index < parts.size(); ++index) {
        const Part& part = parts[index];
        const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
        const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
        if (part.type == PartType::FixedText) {
            if (part.modifier == Modifier::None) {
                result += escape_pattern_string(part.value);
            } else {
                result +=
                    "{" + escape_pattern_string(part.value) + "}" + modifier_string(part.modifier);
            }
            continue;
        }
        const bool custom_name = !starts_with_ascii_digit(part.name);
        // A prefix other than the default, or any suffix, can be tied to its group only by braces.
        bool needs_grouping =
            !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
        if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
            part.modifier == Modifier::None && next && next->prefix.empty() &&
            next->suffix.empty()) {
            // Without braces, what follows could be absorbed by the name. ":id" before the text
            // "x" is written "{:id}x", since ":idx" would be one name, and before an unnamed "(b)"
            // it is "{:id}(b)", since the expression would attach to "id".
            if (next->type == PartType::FixedText) {
                needs_grouping = is_valid_name_code_point(first_code_point(next->value), false);
            } else {
                needs_grouping = starts_with_ascii_digit(next->name);
            }
        }
        // Text ending in the prefix character would lend it to this group. "{/}:id" has a group
        // without prefix, so it is written "/{:id}" and not "/:id".
        if (!needs_grouping && part.prefix.empty() && previous &&
            previous->type == PartType::FixedText && !previous->value.empty() &&
            !options.prefix.empty() && previous->value.back() == options.prefix[0]) {
            needs_grouping = true;
        }
        if (needs_grouping) {
            result += "{";
        }
        result += escape_pattern_string(part.prefix);
        if (custom_name) {
            result += ":" + part.name;
        }
        if (part.type == PartType::Regexp) {
            result += "(" + part.value + ")";
        } else if (part.type == PartType::SegmentWildcard && !custom_name) {
            result += "(" + segment_wildcard_regexp(options) + ")";
        } else if (part.type == PartType::FullWildcard) {
            // Directly after a group without a modifier, "*" would be read as that group's
            // modifier, so "(.*)" is written instead. A named wildcard also needs the long form,
            // as ":a*" would mean repetition.
            if (!custom_name &&
                (!previous || previous->type == PartType::FixedText ||
                 previous->modifier != Modifier::None || needs_grouping || !part.prefix.empty())) {
                result += "*";
            } else {
                result += "(" + std::string(kFullWildcardRegexp) + ")";
            }
        }
        // The backslash ends the name: name "id" with suffix "bc" is written ":id\bc", since
        // ":idbc" would be a longer name.
        if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
            is_valid_name_code_point(first_code_point(part.suffix), false)) {
            result += "\\";
        }
        result += escape_pattern_string(part.suffix);
        if (needs_grouping) {
            result += "}";
        }
        result += modifier_string(part.modifier);
    }
    return result;
}

// The normalized pattern comes from the parts, not from the input text, so different spellings of
// the same parts give the same string. Throws PatternError for bad syntax and for an expression
// the regex engine rejects.
UrlPattern::Component compile_component(const std::string& input, const EncodingCallback& encode,
                                        const Options& options) {
    const std::vector<Part> parts = parse_pattern_string(input, options, encode);
    auto [regexp_string, names] = generate_regular_expression(parts, options);
    auto compiled =
        regex::Regex::compile(regexp_string, options.ignore_case ? regex::Regex::Case::Insensitive
                                                                 : regex::Regex::Case::Sensitive);
    if (!compiled.regex) {
        throw PatternError(compiled.error);
    }
    UrlPattern::Component component;
    component.pattern = generate_pattern_string(parts, options);
    component.regexp = std::move(compiled.regex);
    component.group_names = std::move(names);
    // Wildcards do not count, not even one typed as "(.*)", since the parser has already changed
    // its type.
    component.has_regexp_groups = std::any_of(
        parts.begin(), parts.end(), [](const Part& p) { return p.type == PartType::Regexp; });
    return component;
}

std::optional<regex::Regex::Result> exec_component(const UrlPattern::Component& component,
                                                   const std::string& input) {
    if (!component.regexp) {
        return std::nullopt;
    }
    regex::Regex::Result result = component.regexp->exec(input);
    if (result.outcome != regex::Regex::Outcome::Match) {
        return std::nullopt;
    }
    return result;
}

// The compiled expression is anchored at both ends, so a scheme has to match as a whole: the
// pattern "http" matches "http" and not "https". One matching scheme is enough.
bool protocol_component_matches_special_scheme(const UrlPattern::Component& component) {
    for (const char* scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
        if (exec_component(component, scheme)) {
            return true;
        }
    }
    return false;
}

}  // namespace veltrum::url::pattern
