#pragma once

// A URL pattern matcher following the WHATWG URL Pattern standard: a pattern is built from a
// pattern string ("https://*.example.com/:section/*") or from one pattern per URL component,
// and answers whether a URL matches it and what its named groups captured.
//
// A pattern is immutable once built; test and exec may run on any thread at once.
//
// Matching is by regular expressions in the engine of base/regex.h, whose work per match is
// bounded: test and exec report a match that would exceed the bound as no match, so a hostile
// pattern or address costs time up to that bound at most. Callers for whom "no match" would
// let something through (a deny list) ask match_outcome, which tells that case apart.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/regex.h"

namespace veltrum::url {

class Url;

// One pattern, or one value, per URL component; a missing member is absent, which is not the
// same as empty.
struct UrlPatternInit {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
    std::optional<std::string> base_url;

    friend bool operator==(const UrlPatternInit&, const UrlPatternInit&) = default;
};

struct UrlPatternOptions {
    bool ignore_case = false;
};

// What one component's part of a match captured.
struct UrlPatternComponentResult {
    std::string input;
    // Group name to captured text; nothing for a group that did not take part in the match
    // (an optional group that matched nothing). Unnamed groups are named "0", "1", ...
    std::map<std::string, std::optional<std::string>> groups;
};

using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternResult {
    std::vector<UrlPatternInput> inputs;
    UrlPatternComponentResult protocol;
    UrlPatternComponentResult username;
    UrlPatternComponentResult password;
    UrlPatternComponentResult hostname;
    UrlPatternComponentResult port;
    UrlPatternComponentResult pathname;
    UrlPatternComponentResult search;
    UrlPatternComponentResult hash;
};

class UrlPattern {
public:
    // The outcome of building a pattern: the pattern, or the reason it is invalid.
    struct Created;

    // From a pattern string, resolved against `base_url` when one is given (a pattern string
    // without a protocol needs one).
    static Created create(std::string_view pattern,
                          std::optional<std::string_view> base_url = std::nullopt,
                          UrlPatternOptions options = {});
    // From one pattern per component; missing components match anything unless `base_url`
    // supplies them.
    static Created create(const UrlPatternInit& init, UrlPatternOptions options = {});

    // Matches a URL string, parsed against `base_url` when given. An unparsable URL or base does
    // not match.
    bool test(std::string_view input,
              std::optional<std::string_view> base_url = std::nullopt) const;
    bool test(const UrlPatternInit& input) const;
    bool test(const Url& input) const;
    std::optional<UrlPatternResult> exec(
        std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
    std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;
    // An already parsed URL; its serialization is the result's input.
    std::optional<UrlPatternResult> exec(const Url& input) const;

    // Whether `input` matches, does not, or could not be decided within the regular
    // expression engine's work limit (or memory). An unparsable URL does not match.
    enum class Outcome { Match, NoMatch, LimitExceeded };
    Outcome match_outcome(std::string_view input) const;
    Outcome match_outcome(const Url& input) const;

    // The normalized pattern string of each component.
    const std::string& protocol() const { return m_protocol.pattern; }
    const std::string& username() const { return m_username.pattern; }
    const std::string& password() const { return m_password.pattern; }
    const std::string& hostname() const { return m_hostname.pattern; }
    const std::string& port() const { return m_port.pattern; }
    const std::string& pathname() const { return m_pathname.pattern; }
    const std::string& search() const { return m_search.pattern; }
    const std::string& hash() const { return m_hash.pattern; }

    // Whether any component uses a custom regular expression group such as "(\\d+)".
    bool has_regexp_groups() const;

    // The compiled form of one component.
    struct Component {
        std::string pattern;
        std::optional<regex::Regex> regexp;
        std::vector<std::string> group_names;
        bool has_regexp_groups = false;
    };

private:
    UrlPattern() = default;

    struct Values;
    static Values values_of(const Url& url);
    // The result, or nothing; `outcome` (when given) tells no match from a limit hit.
    std::optional<UrlPatternResult> match(const Values& values, std::vector<UrlPatternInput> inputs,
                                          Outcome* outcome = nullptr) const;

    Component m_protocol;
    Component m_username;
    Component m_password;
    Component m_hostname;
    Component m_port;
    Component m_pathname;
    Component m_search;
    Component m_hash;

    friend struct UrlPatternBuilder;
};

struct UrlPattern::Created {
    std::optional<UrlPattern> pattern;
    std::string error;  // set when `pattern` is empty
};

}  // namespace veltrum::url
