#pragma once

// Internals of the URL pattern matcher shared by base/url_pattern*.cpp: tokens, parts, the
// pattern-string parser, component compilation, canonicalization and init processing.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/url_pattern.h"

namespace veltrum::url::pattern {

// Raised inside the matcher where the URL Pattern standard throws a TypeError; the public
// functions turn it into a value.
struct PatternError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A bound on pattern strings, so that hostile input costs bounded memory and time.
inline constexpr size_t kMaxPatternLength = 1 << 14;

enum class TokenType {
    Open,
    Close,
    Regexp,
    Name,
    Char,
    EscapedChar,
    OtherModifier,
    Asterisk,
    End,
    InvalidChar,
};

struct Token {
    TokenType type = TokenType::InvalidChar;
    size_t index = 0;  // code point index of the token's first code point
    std::u32string value;
};

enum class TokenizePolicy { Strict, Lenient };

std::vector<Token> tokenize(const std::u32string& input, TokenizePolicy policy);
bool is_valid_name_code_point(char32_t c, bool first);

struct Options {
    std::string delimiter;  // one ASCII code point or empty
    std::string prefix;     // one ASCII code point or empty
    bool ignore_case = false;
};

inline Options default_options() {
    return {};
}
inline Options hostname_options() {
    return {".", "", false};
}
inline Options pathname_options() {
    return {"/", "/", false};
}

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
    PartType type = PartType::FixedText;
    std::string value;
    Modifier modifier = Modifier::None;
    std::string name;
    std::string prefix;
    std::string suffix;
};

// Validates and encodes a fixed text piece of a pattern; throws PatternError when invalid.
using EncodingCallback = std::function<std::string(const std::string&)>;

std::vector<Part> parse_pattern_string(std::string_view input, const Options& options,
                                       const EncodingCallback& encode);
std::pair<std::string, std::vector<std::string>> generate_regular_expression(
    const std::vector<Part>& parts, const Options& options);
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options);
std::string escape_pattern_string(std::string_view input);
std::string escape_regexp_string(std::string_view input);

UrlPattern::Component compile_component(const std::string& input, const EncodingCallback& encode,
                                        const Options& options);
bool protocol_component_matches_special_scheme(const UrlPattern::Component& component);
// Runs a component's regular expression; nothing when it does not match (or gives up).
std::optional<regex::Regex::Result> exec_component(const UrlPattern::Component& component,
                                                   const std::string& input);

// The encoding callbacks.
std::string canonicalize_protocol(const std::string& value);
std::string canonicalize_username(const std::string& value);
std::string canonicalize_password(const std::string& value);
std::string canonicalize_hostname(const std::string& value);
std::string canonicalize_ipv6_hostname(const std::string& value);
std::string canonicalize_port(const std::string& value,
                              std::optional<std::string_view> protocol = std::nullopt);
std::string canonicalize_pathname(const std::string& value);
std::string canonicalize_opaque_pathname(const std::string& value);
std::string canonicalize_search(const std::string& value);
std::string canonicalize_hash(const std::string& value);

enum class InitType { Pattern, Url };

// Fills in components from the base URL and canonicalizes (for URL values) or keeps (for
// patterns) the given ones. `defaults` supplies the starting value of each component.
UrlPatternInit process_init(const UrlPatternInit& init, InitType type,
                            const UrlPatternInit& defaults);

// Splits a pattern string into component patterns.
UrlPatternInit parse_constructor_string(std::string_view input);

bool hostname_pattern_is_ipv6_address(std::string_view input);

}  // namespace veltrum::url::pattern
