// Building URL patterns and matching URLs against them.

#include "base/url_pattern.h"

#include "base/url.h"
#include "base/url_pattern_internal.h"

namespace veltrum::url {

using pattern::PatternError;

// The eight component values a match compares.
struct UrlPattern::Values {
    // Plain strings, not optionals: an absent component and an empty one are the same here, so
    // each has to match its component's regular expression as "".
    std::string protocol;
    std::string username;
    std::string password;
    std::string hostname;
    std::string port;
    std::string pathname;
    std::string search;
    std::string hash;
};

// Builds the components of a pattern; friend of UrlPattern.
struct UrlPatternBuilder {
    // Turns an init into compiled components in three steps: fill in from the base URL, give
    // whatever is still absent a wildcard, then compile each component with its own canonicalizer.
    // PatternError is let through, and both create overloads turn it into an error message.
    static UrlPattern build(const UrlPatternInit& init, UrlPatternOptions options) {
        using namespace pattern;
        // The defaults are an empty init, so a component set neither by the init nor by its base
        // URL comes back absent, which the loop below can tell from one given as "".
        UrlPatternInit processed = process_init(init, InitType::Pattern, UrlPatternInit{});
        for (auto* component :
             {&processed.protocol, &processed.username, &processed.password, &processed.hostname,
              &processed.port, &processed.pathname, &processed.search, &processed.hash}) {
            // An absent component matches anything, while one given as "" is kept and matches only
            // an empty value. After this loop all eight optionals hold a value, which the
            // dereferences below rely on.
            if (!*component) {
                *component = "*";
            }
        }
        if (is_special_scheme(*processed.protocol)) {
            const std::optional<uint16_t> port = default_port(*processed.protocol);
            if (port && *processed.port == std::to_string(*port)) {
                processed.port = "";
            }
        }
        UrlPattern result;
        // The protocol has to be compiled before the pathname, because the choice of pathname
        // rules further down looks at the compiled m_protocol.
        result.m_protocol =
            compile_component(*processed.protocol, canonicalize_protocol, default_options());
        result.m_username =
            compile_component(*processed.username, canonicalize_username, default_options());
        result.m_password =
            compile_component(*processed.password, canonicalize_password, default_options());
        // A pattern may cut an IPv6 address into pieces that the host parser would reject one by
        // one, so these get a canonicalizer that checks single characters instead.
        if (hostname_pattern_is_ipv6_address(*processed.hostname)) {
            result.m_hostname = compile_component(*processed.hostname, canonicalize_ipv6_hostname,
                                                  hostname_options());
        } else {
            result.m_hostname =
                compile_component(*processed.hostname, canonicalize_hostname, hostname_options());
        }
        // The lambda is needed because canonicalize_port takes a second parameter, and a default
        // argument is lost when a function is passed by itself.
        result.m_port = compile_component(
            *processed.port, [](const std::string& v) { return canonicalize_port(v); },
            default_options());
        // ignore_case reaches only the pathname, search and hash. The five components compiled
        // above use their options unchanged, whatever the caller asked for.
        Options compile_options = default_options();
        compile_options.ignore_case = options.ignore_case;
        // Decides how the path is read: as a path with slashes and dot segments, or as one opaque
        // string, like the part after "data:". The canonicalizer and the options have to change
        // together.
        if (protocol_component_matches_special_scheme(result.m_protocol)) {
            Options path_options = pathname_options();
            path_options.ignore_case = options.ignore_case;
            result.m_pathname =
                compile_component(*processed.pathname, canonicalize_pathname, path_options);
        } else {
            result.m_pathname = compile_component(*processed.pathname, canonicalize_opaque_pathname,
                                                  compile_options);
        }
        result.m_search =
            compile_component(*processed.search, canonicalize_search, compile_options);
        result.m_hash = compile_component(*processed.hash, canonicalize_hash, compile_options);
        return result;
    }
};

namespace {

// Leaves `pattern` empty, which is how a caller recognizes a failure.
UrlPattern::Created fail(std::string message) {
    UrlPattern::Created created;
    created.error = std::move(message);
    return created;
}

// Pairs the group names with the captured text. Capture 0 is the whole match, so the name at
// position 0 belongs to capture 1: names {"section", "0"} with captures {"/news/7", "news", "7"}
// give section = "news" and "0" = "7".
UrlPatternComponentResult component_result(const UrlPattern::Component& component,
                                           const std::string& input,
                                           const regex::Regex::Result& exec_result) {
    UrlPatternComponentResult result;
    result.input = input;
    for (size_t index = 1; index <= component.group_names.size(); ++index) {
        std::optional<std::string> value;
        // A name without a capture in the engine's result is still entered in the map, with no
        // value, so callers find a key for each group name of the component.
        if (index < exec_result.groups.size()) {
            value = exec_result.groups[index];
        }
        result.groups[component.group_names[index - 1]] = std::move(value);
    }
    return result;
}

}  // namespace

UrlPattern::Created UrlPattern::create(std::string_view pattern,
                                       std::optional<std::string_view> base_url,
                                       UrlPatternOptions options) {
    try {
        UrlPatternInit init = pattern::parse_constructor_string(pattern);
        if (!base_url && !init.protocol) {
            return fail("Invalid pattern: a relative pattern needs a base URL");
        }
        if (base_url) {
            // The base is only stored here; process_init parses it while building and throws
            // PatternError if it is invalid, which ends up in the handler below.
            init.base_url = std::string(*base_url);
        }
        Created created;
        created.pattern = UrlPatternBuilder::build(init, options);
        return created;
    } catch (const PatternError& e) {
        return fail(e.what());
    } catch (const std::bad_alloc&) {
        return fail("Invalid pattern: out of memory");
    }
}

UrlPattern::Created UrlPattern::create(const UrlPatternInit& init, UrlPatternOptions options) {
    try {
        Created created;
        created.pattern = UrlPatternBuilder::build(init, options);
        return created;
    } catch (const PatternError& e) {
        return fail(e.what());
    } catch (const std::bad_alloc&) {
        return fail("Invalid pattern: out of memory");
    }
}

UrlPattern::Values UrlPattern::values_of(const Url& url) {
    UrlPattern::Values values;
    values.protocol = url.scheme();
    values.username = url.username();
    values.password = url.password();
    values.hostname = url.host_record().value_or("");
    values.port = url.port();
    values.pathname = url.pathname();
    values.search = url.query().value_or("");
    values.hash = url.fragment().value_or("");
    return values;
}

bool UrlPattern::has_regexp_groups() const {
    for (const Component* c : {&m_protocol, &m_username, &m_password, &m_hostname, &m_port,
                               &m_pathname, &m_search, &m_hash}) {
        if (c->has_regexp_groups) {
            return true;
        }
    }
    return false;
}

// Runs the full match and drops the captures, so test and exec cannot disagree.
bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
    return exec(input, base_url).has_value();
}

bool UrlPattern::test(const UrlPatternInit& input) const {
    return exec(input).has_value();
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input,
                                                 std::optional<std::string_view> base_url) const {
    try {
        // The result reports the inputs as the caller wrote them, not normalized: the URL string
        // first, then the base string if there was one.
        std::vector<UrlPatternInput> inputs{std::string(input)};
        std::optional<Url> base;
        if (base_url) {
            base = Url::parse(*base_url);
            // A bad base means no match even when the input is an absolute URL that would parse
            // without it.
            if (!base) {
                return std::nullopt;
            }
            inputs.emplace_back(std::string(*base_url));
        }
        const std::optional<Url> url = Url::parse(input, base ? &*base : nullptr);
        if (!url) {
            return std::nullopt;
        }
        return match(values_of(*url), std::move(inputs));
    } catch (const PatternError&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

bool UrlPattern::test(const Url& input) const {
    return exec(input).has_value();
}

UrlPattern::Outcome UrlPattern::match_outcome(std::string_view input) const {
    const std::optional<Url> url = Url::parse(input);
    if (!url) {
        return Outcome::NoMatch;
    }
    return match_outcome(*url);
}

UrlPattern::Outcome UrlPattern::match_outcome(const Url& input) const {
    // Has to start as NoMatch, because match writes to it only on a match or a limit hit and
    // leaves it alone on a plain mismatch.
    Outcome outcome = Outcome::NoMatch;
    try {
        // The returned captures are not needed, so the inputs are left empty, which saves
        // serializing the URL.
        match(values_of(input), {}, &outcome);
    } catch (const PatternError&) {
        return Outcome::NoMatch;
    } catch (const std::bad_alloc&) {
        // Running out of memory leaves the question undecided. Reporting NoMatch here would let a
        // deny list pass a URL that was never fully checked.
        return Outcome::LimitExceeded;
    }
    return outcome;
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& input) const {
    try {
        return match(values_of(input), {input.href()});
    } catch (const PatternError&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
    try {
        // Eight empty strings and no base URL. Unlike in a pattern, a component missing from the
        // input is an empty value and not a wildcard: {pathname: "/a"} has hostname "", which a
        // pattern for "example.com" does not match.
        const UrlPatternInit empty{"", "", "", "", "", "", "", "", std::nullopt};
        // Canonicalizes the given components as URL parts. A value that cannot be canonicalized,
        // such as an invalid port, throws PatternError and so counts as no match.
        const UrlPatternInit applied = pattern::process_init(input, pattern::InitType::Url, empty);
        Values values;
        values.protocol = applied.protocol.value_or("");
        values.username = applied.username.value_or("");
        values.password = applied.password.value_or("");
        values.hostname = applied.hostname.value_or("");
        values.port = applied.port.value_or("");
        values.pathname = applied.pathname.value_or("");
        values.search = applied.search.value_or("");
        values.hash = applied.hash.value_or("");
        // Passes on the init as given, not the processed copy, so the result shows what the caller
        // supplied.
        return match(values, {input});
    } catch (const PatternError&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// The common end of the exec overloads and match_outcome. A caller that passes `outcome` must set
// it to NoMatch first, since a plain mismatch returns without writing it.
std::optional<UrlPatternResult> UrlPattern::match(const Values& values,
                                                  std::vector<UrlPatternInput> inputs,
                                                  Outcome* outcome) const {
    // Every component must match, in this order; the first that does not ends the match.
    struct Part {
        Component UrlPattern::*pattern;
        std::string Values::*value;
        UrlPatternComponentResult UrlPatternResult::*result;
    };
    // Ties each compiled component to its value and its place in the result through member
    // pointers, so one loop serves all eight. A new component needs a row here, or it is never
    // compared.
    static constexpr Part parts[] = {
        {&UrlPattern::m_protocol, &Values::protocol, &UrlPatternResult::protocol},
        {&UrlPattern::m_username, &Values::username, &UrlPatternResult::username},
        {&UrlPattern::m_password, &Values::password, &UrlPatternResult::password},
        {&UrlPattern::m_hostname, &Values::hostname, &UrlPatternResult::hostname},
        {&UrlPattern::m_port, &Values::port, &UrlPatternResult::port},
        {&UrlPattern::m_pathname, &Values::pathname, &UrlPatternResult::pathname},
        {&UrlPattern::m_search, &Values::search, &UrlPatternResult::search},
        {&UrlPattern::m_hash, &Values::hash, &UrlPatternResult::hash},
    };
    UrlPatternResult result;
    for (const Part& part : parts) {
        const Component& component = this->*part.pattern;
        const std::string& value = values.*part.value;
        if (!component.regexp) {
            return std::nullopt;
        }
        const regex::Regex::Result matched = component.regexp->exec(value);
        // A limit hit also returns no result, and only `outcome` tells it apart. An earlier plain
        // mismatch is final whatever later components would do, because all of them have to match.
        if (matched.outcome != regex::Regex::Outcome::Match) {
            if (outcome && matched.outcome == regex::Regex::Outcome::LimitExceeded) {
                *outcome = Outcome::LimitExceeded;
            }
            return std::nullopt;
        }
        result.*part.result = component_result(component, value, matched);
    }
    result.inputs = std::move(inputs);
    if (outcome) {
        *outcome = Outcome::Match;
    }
    return result;
}

}  // namespace veltrum::url
