#pragma once

// Pieces shared by the URL parser, the host parser and the URL record, not part of the public
// interface of base/url.h: percent-encoding, host parsing, IDNA, UTF-8 and the parser's state
// machine, whose states are split over url_parser.cpp and url_parser_path.cpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"

namespace veltrum::url::detail {

using veltrum::url::EncodeSet;

// Appends `byte` to `out`, percent-encoded when it is in `set`. Every byte of a multi-byte UTF-8
// sequence is in every set, so encoding byte by byte equals encoding whole code points.
void append_percent_encoded(std::string& out, char byte, EncodeSet set);
std::string percent_encode_bytes(std::string_view input, EncodeSet set);

// The host parser: the serialized host (IPv6 in brackets), or nothing on failure.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

bool is_forbidden_domain_code_point(char c);

// Domain to ASCII with beStrict false (UTS #46 by ICU): the ASCII domain, or nothing.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// The code points of one Punycode label (RFC 3492, without the "xn--" prefix). Nothing when it
// is not valid Punycode or decodes outside the code point range.
std::optional<std::u32string> punycode_decode(std::string_view label);

inline bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}
inline bool is_ascii_alpha(char32_t c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline bool is_ascii_hex_digit(char32_t c) {
    return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

}  // namespace veltrum::url::detail

namespace veltrum::url {

// Runs the state machine of the URL standard. The input is valid UTF-8 and is walked byte by
// byte: every delimiter the machine looks at is ASCII, and percent-encoding a code point equals
// percent-encoding each of its UTF-8 bytes.
class UrlParser {
public:
    enum class State {
        SchemeStart,
        Scheme,
        NoScheme,
        SpecialRelativeOrAuthority,
        PathOrAuthority,
        Relative,
        RelativeSlash,
        SpecialAuthoritySlashes,
        SpecialAuthorityIgnoreSlashes,
        Authority,
        Host,
        Hostname,
        Port,
        File,
        FileSlash,
        FileHost,
        PathStart,
        Path,
        OpaquePath,
        Query,
        Fragment,
    };
    enum class Result { Ok, Failure };

    static Result run(std::string_view raw_input, const Url* base, Url& url,
                      std::optional<State> state_override);

private:
    // A step returns nothing to go on with the next code point, or the parser's result.
    using Step = std::optional<Result>;

    UrlParser(std::string_view input, const Url* base, Url& url,
              std::optional<State> state_override);

    std::string_view remaining() const {
        const size_t next = static_cast<size_t>(m_pointer + 1);
        return next <= m_input.size() ? m_input.substr(next) : std::string_view{};
    }
    std::string_view rest_from_pointer() const {
        const auto at = static_cast<size_t>(m_pointer);
        return at <= m_input.size() ? m_input.substr(at) : std::string_view{};
    }
    bool url_is_special() const { return is_special_scheme(m_url.m_scheme); }
    bool includes_credentials() const {
        return !m_url.m_username.empty() || !m_url.m_password.empty();
    }

    void shorten_path();
    void copy_authority_from_base();
    void set_port_checked(uint16_t port);

    Result loop();
    Step step(int c);
    Step scheme_start(int c);
    Step scheme(int c);
    Step no_scheme(int c);
    Step relative(int c);
    Step authority(int c);
    Step host(int c);
    Step port(int c);
    Step file(int c);
    Step file_slash(int c);
    Step file_host(int c);
    Step path_start(int c);
    Step path(int c);
    Step opaque_path(int c);
    Step query(int c);

    static constexpr int kEof = -1;

    std::string_view m_input;
    const Url* m_base;
    Url& m_url;
    std::optional<State> m_override;
    State m_state;
    std::string m_buffer;
    bool m_at_sign_seen = false;
    bool m_inside_brackets = false;
    bool m_password_token_seen = false;
    long m_pointer = 0;
};

}  // namespace veltrum::url
