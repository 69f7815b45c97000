// Canonicalization of URL pattern pieces and of match input, by running the URL parser on a
// dummy URL from the state of the component, and the processing of init records against a base
// URL.

#include "base/regex.h"
#include "base/url.h"
#include "base/url_pattern_internal.h"
#include "base/utf8.h"

namespace veltrum::url::pattern {

namespace {

// An https URL with a host, because the WHATWG URL rules refuse a username or password on a URL
// without a host, and treat paths and queries of special schemes differently from others.
constexpr std::string_view kDummyUrl = "https://dummy.invalid/";

// Gives each caller a fresh URL to modify, so nothing set for one piece carries over to the next.
Url dummy_url() {
    std::optional<Url> url = Url::parse(kDummyUrl);
    if (!url) {
        throw PatternError("Internal error: the dummy URL does not parse");
    }
    return std::move(*url);
}

}  // namespace

// Puts the value in front of a dummy rest and reads the parsed scheme back, so "HTTPS" becomes
// "https". An empty value returns early, as "://dummy.invalid/" alone has no scheme to parse.
std::string canonicalize_protocol(const std::string& value) {
    if (value.empty()) {
        return value;
    }
    std::optional<Url> url = Url::parse(value + "://dummy.invalid/");
    if (!url) {
        throw PatternError("Invalid protocol '" + value + "'");
    }
    return url->scheme();
}

// The setter does the percent-encoding: "a b" comes back as "a%20b", the form in which a parsed
// URL reports it.
std::string canonicalize_username(const std::string& value) {
    if (value.empty()) {
        return value;
    }
    Url url = dummy_url();
    url.set_username(value);
    return url.username();
}

std::string canonicalize_password(const std::string& value) {
    if (value.empty()) {
        return value;
    }
    Url url = dummy_url();
    url.set_password(value);
    return url.password();
}

// Starts the parser at the host, which lowercases a name such as "EXAMPLE.com" and rejects
// forbidden characters. A rejected value throws, so it cannot turn into a different host
// unnoticed.
std::string canonicalize_hostname(const std::string& value) {
    if (value.empty()) {
        return value;
    }
    Url url = dummy_url();
    if (!url.run_parser(value, ParserState::Hostname)) {
        throw PatternError("Invalid hostname '" + value + "'");
    }
    return url.host_record().value_or("");
}

// Checks characters, not the address as a whole, because the value may be just a piece of one:
// "[2001:DB8" becomes "[2001:db8" although its bracket is never closed. Anything but hex digits,
// colons and brackets throws.
std::string canonicalize_ipv6_hostname(const std::string& value) {
    std::string result;
    for (char c : value) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '[' && c != ']' && c != ':') {
            throw PatternError("Invalid IPv6 hostname '" + value + "'");
        }
        result.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return result;
}

// With protocol "https", "443" becomes "" and "8443" stays. Without a protocol there is no default
// to drop, so "443" stays as well.
std::string canonicalize_port(const std::string& value, std::optional<std::string_view> protocol) {
    if (value.empty()) {
        return value;
    }
    // The scheme lets the parser drop the scheme's default port.
    Url url = Url::with_scheme(protocol.value_or(""));
    if (!url.run_parser(value, ParserState::Port)) {
        throw PatternError("Invalid port '" + value + "'");
    }
    return url.port();
}

std::string canonicalize_pathname(const std::string& value) {
    if (value.empty()) {
        return value;
    }
    // The path setter would add a leading slash and collapse a leading dot segment; a "/-"
    // in front keeps both from touching the piece, and comes off again below.
    const bool leading_slash = value[0] == '/';
    const std::string modified = leading_slash ? value : "/-" + value;
    Url url = dummy_url();
    url.set_pathname(modified);
    std::string result = url.pathname();
    if (!leading_slash) {
        // Cuts off exactly the two characters added above: "foo" is parsed as "/-foo" and comes
        // back as "foo". Likewise ".." goes in as "/-..", which is no dot segment, and survives.
        // The size check keeps substr from throwing on a shorter path.
        result = result.size() >= 2 ? result.substr(2) : std::string();
    }
    return result;
}

// For schemes whose path is one opaque string. No slash is put in front and dot segments are not
// resolved, so canonicalize_pathname would give a different text.
std::string canonicalize_opaque_pathname(const std::string& value) {
    if (value.empty()) {
        return value;
    }
    Url url = Url::with_empty_opaque_path();
    if (!url.run_parser(value, ParserState::OpaquePath)) {
        throw PatternError("Invalid pathname '" + value + "'");
    }
    return url.pathname();
}

// Expects the value without its leading "?", which process_init strips. The dummy URL's special
// scheme matters: only then is an apostrophe encoded, so "it's" becomes "it%27s".
std::string canonicalize_search(const std::string& value) {
    if (value.empty()) {
        return value;
    }
    Url url = dummy_url();
    url.run_parser(value, ParserState::Query);
    return url.query().value_or("");
}

std::string canonicalize_hash(const std::string& value) {
    if (value.empty()) {
        return value;
    }
    Url url = dummy_url();
    url.run_parser(value, ParserState::Fragment);
    return url.fragment().value_or("");
}

// Looks only at how the pattern starts: a bracket, or a bracket right after an opening brace or a
// backslash, as in "[::1]", "{[::1]}" and "\[::1]". A lone "[" is too short and counts as an
// ordinary hostname.
bool hostname_pattern_is_ipv6_address(std::string_view input) {
    const std::u32string cps = utf8::decode(input);
    if (cps.size() < 2) {
        return false;
    }
    if (cps[0] == U'[') {
        return true;
    }
    return (cps[0] == U'{' || cps[0] == U'\\') && cps[1] == U'[';
}

namespace {

// Text from a base URL is meant literally. In a pattern, a base path such as "/a(b)" would
// otherwise be read as holding a group, so it is escaped there; for match input it is used as it
// is.
std::string process_base_url_string(const std::string& input, InitType type) {
    return type == InitType::Pattern ? escape_pattern_string(input) : input;
}

bool is_absolute_pathname(const std::string& input, InitType type) {
    if (input.empty()) {
        return false;
    }
    if (input[0] == '/') {
        return true;
    }
    // From here on only pattern syntax counts: "\/a" and "{/a}" also start with a slash once the
    // escape or brace is read. In a URL those characters are plain text.
    if (type == InitType::Url || input.size() < 2) {
        return false;
    }
    return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

bool is_special(std::string_view scheme) {
    return is_special_scheme(scheme);
}

}  // namespace

// Used both for building patterns and for match input. The base URL fills gaps first, then the
// init's own components overwrite. For a pattern the components stay as written, since the builder
// canonicalizes them when compiling; for a URL they are canonicalized here.
UrlPatternInit process_init(const UrlPatternInit& init, InitType type,
                            const UrlPatternInit& defaults) {
    UrlPatternInit result = defaults;
    // The base is used up by this call, so the result never carries one, even if the defaults did.
    result.base_url.reset();
    std::optional<Url> base_url;
    if (init.base_url) {
        base_url = Url::parse(*init.base_url);
        if (!base_url) {
            throw PatternError("Invalid base URL '" + *init.base_url + "'");
        }
        const Url& base = *base_url;
        if (!init.protocol) {
            result.protocol = process_base_url_string(base.scheme(), type);
        }
        // Credentials are inherited for match input only. In a pattern they stay absent and become
        // wildcards, so a base URL does not tie the pattern to its own username and password.
        if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
            !init.username) {
            result.username = process_base_url_string(base.username(), type);
        }
        if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
            !init.username && !init.password) {
            result.password = process_base_url_string(base.password(), type);
        }
        if (!init.protocol && !init.hostname) {
            result.hostname = process_base_url_string(base.hostname(), type);
        }
        if (!init.protocol && !init.hostname && !init.port) {
            // Not escaped, as a port is either digits or empty. A base without an explicit port
            // gives "", which in a pattern means the default port and not any port.
            result.port = base.port();
        }
        if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
            result.pathname = process_base_url_string(base.pathname(), type);
        }
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
            result.search = process_base_url_string(base.query().value_or(""), type);
        }
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
            !init.hash) {
            result.hash = process_base_url_string(base.fragment().value_or(""), type);
        }
    }
    if (init.protocol) {
        std::string stripped = *init.protocol;
        // Accepts the protocol with or without its colon, "https:" or "https", and removes one
        // colon at most.
        if (!stripped.empty() && stripped.back() == ':') {
            stripped.pop_back();
        }
        result.protocol = type == InitType::Pattern ? stripped : canonicalize_protocol(stripped);
    }
    if (init.username) {
        result.username =
            type == InitType::Pattern ? *init.username : canonicalize_username(*init.username);
    }
    if (init.password) {
        result.password =
            type == InitType::Pattern ? *init.password : canonicalize_password(*init.password);
    }
    if (init.hostname) {
        result.hostname =
            type == InitType::Pattern ? *init.hostname : canonicalize_hostname(*init.hostname);
    }
    // Read only after the protocol has its final value, own or inherited, because both the default
    // port and the choice of path rules below depend on it.
    const std::string protocol = result.protocol.value_or("");
    if (init.port) {
        result.port =
            type == InitType::Pattern ? *init.port : canonicalize_port(*init.port, protocol);
    }
    if (init.pathname) {
        std::string pathname = *init.pathname;
        // Resolves a relative pathname against the base's directory: everything up to the last
        // slash is kept, so "/a/b" and "c" give "/a/c". An opaque base path has no directories, so
        // the pathname is then left alone.
        if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
            const std::string base_path = process_base_url_string(base_url->pathname(), type);
            const size_t slash = base_path.rfind('/');
            if (slash != std::string::npos) {
                pathname = base_path.substr(0, slash + 1) + pathname;
            }
        }
        if (type == InitType::Pattern) {
            // An unknown protocol is treated like a special one, so match input that gives only a
            // pathname gets the ordinary path rules.
            result.pathname = pathname;
        } else if (is_special(protocol) || protocol.empty()) {
            result.pathname = canonicalize_pathname(pathname);
        } else {
            result.pathname = canonicalize_opaque_pathname(pathname);
        }
    }
    if (init.search) {
        std::string stripped = *init.search;
        if (!stripped.empty() && stripped[0] == '?') {
            stripped.erase(0, 1);
        }
        result.search = type == InitType::Pattern ? stripped : canonicalize_search(stripped);
    }
    if (init.hash) {
        std::string stripped = *init.hash;
        if (!stripped.empty() && stripped[0] == '#') {
            stripped.erase(0, 1);
        }
        result.hash = type == InitType::Pattern ? stripped : canonicalize_hash(stripped);
    }
    return result;
}

}  // namespace veltrum::url::pattern
