#pragma once

// A URL parser and serializer following the WHATWG URL standard.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrum::url {

// The states of the basic URL parser from which a caller may start it on an existing record (the
// "state override" of the URL standard), as the setters below and URL pattern canonicalization do.
enum class ParserState {
    SchemeStart,
    Host,
    Hostname,
    Port,
    PathStart,
    OpaquePath,
    Query,
    Fragment,
};

// The percent-encode sets of the URL standard. Every set holds the C0 controls and all code points
// above U+007E; SpecialQuery and Path extend Query, Userinfo extends Path and Component extends
// Userinfo.
enum class EncodeSet {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
};

// A parsed URL record. Construct with Url::parse; a default-constructed Url is not a valid URL.
class Url {
public:
    // The basic URL parser: parses `input` as an absolute URL, or as a reference relative to
    // `base` when one is given. Nothing when the input is not a valid URL.
    static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
    static std::optional<Url> parse(std::string_view input, std::string_view base);

    // The serializations of the URL standard's API (the getters of the URL interface).
    std::string href() const;
    std::string origin() const;    // "null" for opaque origins
    std::string protocol() const;  // scheme followed by ":"
    std::string username() const;
    std::string password() const;
    std::string host() const;      // hostname, and ":" and port when a port is set
    std::string hostname() const;  // serialized host; IPv6 in brackets
    std::string port() const;      // empty when no port is set
    std::string pathname() const;
    std::string search() const;  // "" or "?" followed by the query
    std::string hash() const;    // "" or "#" followed by the fragment

    // The setters of the URL interface, with the standard's rules for what they ignore.
    void set_href(std::string_view value);  // ignored when `value` does not parse
    void set_protocol(std::string_view value);
    void set_username(std::string_view value);
    void set_password(std::string_view value);
    void set_host(std::string_view value);
    void set_hostname(std::string_view value);
    void set_port(std::string_view value);
    void set_pathname(std::string_view value);
    void set_search(std::string_view value);
    void set_hash(std::string_view value);

    // Runs the basic URL parser on this record, starting in `state`. False when the parser reports
    // failure; as in the standard, the record may already have been partly changed by then.
    bool run_parser(std::string_view input, ParserState state);

    // A record with the given scheme, no host and an empty path: a dummy URL on which the
    // parser can run from a state such as ParserState::Port or ParserState::Hostname.
    static Url with_scheme(std::string_view scheme);

    // A record with an empty scheme, no host and an empty opaque path, on which the parser can run
    // from ParserState::OpaquePath.
    static Url with_empty_opaque_path();

    // The URL serializer, optionally leaving out the fragment.
    std::string serialize(bool exclude_fragment = false) const;

    // Record access.
    const std::string& scheme() const { return m_scheme; }
    bool is_special() const;
    bool has_opaque_path() const { return m_opaque_path; }
    bool has_host() const { return m_host.has_value(); }
    // The port written in the URL; nothing when absent or equal to the scheme's default port.
    std::optional<uint16_t> port_number() const { return m_port; }
    // The written port, else the scheme's default port, else nothing.
    std::optional<uint16_t> effective_port() const;
    // The serialized host: a domain, dotted IPv4, bracketed IPv6, an opaque host or "".
    const std::optional<std::string>& host_record() const { return m_host; }
    // The path segments; a single element holding the whole path when it is opaque.
    const std::vector<std::string>& path() const { return m_path; }
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<std::string>& fragment() const { return m_fragment; }

    friend bool operator==(const Url&, const Url&) = default;

private:
    std::string m_scheme;
    std::string m_username;
    std::string m_password;
    std::optional<std::string> m_host;  // serialized host
    std::optional<uint16_t> m_port;
    bool m_opaque_path = false;
    std::vector<std::string> m_path;  // one element when the path is opaque
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;

    friend class UrlParser;
};

// The default port of a special scheme ("http" 80, "https" 443, "ws" 80, "wss" 443, "ftp" 21).
std::optional<uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

// UTF-8 percent-encodes `input` (made valid UTF-8 first) with the code points of `set` encoded.
std::string percent_encode(std::string_view input, EncodeSet set);

// Percent-decodes `input` into bytes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view input);

// Replaces every invalid UTF-8 sequence of `bytes` by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace veltrum::url
