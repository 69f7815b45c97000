// The basic URL parser: its driving loop and the states up to the host and port.

#include <string>
#include <string_view>

#include "base/url.h"
#include "base/url_internal.h"

namespace veltrum::url {

using detail::ascii_lower;
using detail::EncodeSet;
using detail::is_ascii_alpha;
using detail::is_ascii_digit;
using State = UrlParser::State;

namespace {

// Reads a URL from left to right with a state machine and writes its parts straight into a Url
// record. run cleans the input and starts loop, which hands step one byte at a time and then kEof;
// step handles the short states itself and calls a method for the others. A state that wants the
// next state to see the same byte lowers m_pointer, which loop then raises again. m_buffer gathers
// the text of the part being read. With a state override, the same states change one part of an
// existing record.
State to_state(ParserState state) {
    switch (state) {
        case ParserState::SchemeStart:
            return State::SchemeStart;
        case ParserState::Host:
            return State::Host;
        case ParserState::Hostname:
            return State::Hostname;
        case ParserState::Port:
            return State::Port;
        case ParserState::PathStart:
            return State::PathStart;
        case ParserState::OpaquePath:
            return State::OpaquePath;
        case ParserState::Query:
            return State::Query;
        case ParserState::Fragment:
            return State::Fragment;
    }
    return State::SchemeStart;
}

// The cast keeps bytes from 0x80 up, which are negative where char is signed, from counting as
// controls.
bool is_c0_control_or_space(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

}  // namespace

UrlParser::UrlParser(std::string_view input, const Url* base, Url& url,
                     std::optional<State> state_override)
    : m_input(input),
      m_base(base),
      m_url(url),
      m_override(state_override),
      m_state(state_override.value_or(State::SchemeStart)) {}

UrlParser::Result UrlParser::run(std::string_view raw_input, const Url* base, Url& url,
                                 std::optional<State> state_override) {
    // The parser holds only a view of this string, so it has to live until loop returns.
    std::string input;
    // Only a whole URL is trimmed; with an override, spaces at the ends belong to the part being
    // set. Tabs and line breaks are dropped in both cases.
    if (!state_override) {
        size_t begin = 0;
        size_t end = raw_input.size();
        while (begin < end && is_c0_control_or_space(raw_input[begin])) {
            ++begin;
        }
        while (end > begin && is_c0_control_or_space(raw_input[end - 1])) {
            --end;
        }
        raw_input = raw_input.substr(begin, end - begin);
    }
    input.reserve(raw_input.size());
    for (char c : raw_input) {
        if (c != '\t' && c != '\n' && c != '\r') {
            input.push_back(c);
        }
    }
    UrlParser parser(input, base, url, state_override);
    return parser.loop();
}

UrlParser::Result UrlParser::loop() {
    for (;; ++m_pointer) {
        // m_pointer can be -1 only between a step and the increment. The cast to unsigned char
        // keeps the byte 0xFF distinct from kEof, which is -1.
        const int c = (m_pointer >= 0 && static_cast<size_t>(m_pointer) < m_input.size())
                          ? static_cast<unsigned char>(m_input[static_cast<size_t>(m_pointer)])
                          : kEof;
        if (Step result = step(c)) {
            return *result;
        }
        // Tested after the step, so that the states get to see kEof and can finish their part. A
        // state that lowers m_pointer at kEof drops below the size and so earns another round, in
        // which the next state sees kEof too.
        if (m_pointer >= static_cast<long>(m_input.size())) {
            return Result::Ok;
        }
    }
}

UrlParser::Step UrlParser::step(int c) {
    switch (m_state) {
        case State::SchemeStart:
            return scheme_start(c);
        case State::Scheme:
            return scheme(c);
        case State::NoScheme:
            return no_scheme(c);
        case State::SpecialRelativeOrAuthority:
            // Without two slashes the text is relative to the base, although it names a scheme:
            // "http:foo" with an "http" base resolves like "foo".
            if (c == '/' && remaining().starts_with('/')) {
                m_state = State::SpecialAuthorityIgnoreSlashes;
                ++m_pointer;
            } else {
                m_state = State::Relative;
                --m_pointer;
            }
            return {};
        case State::PathOrAuthority:
            if (c == '/') {
                m_state = State::Authority;
            } else {
                m_state = State::Path;
                --m_pointer;
            }
            return {};
        case State::Relative:
            return relative(c);
        case State::RelativeSlash:
            if (url_is_special() && (c == '/' || c == '\\')) {
                m_state = State::SpecialAuthorityIgnoreSlashes;
            } else if (c == '/') {
                m_state = State::Authority;
            } else {
                // A single slash replaces the path but keeps the host, port and credentials of the
                // base.
                copy_authority_from_base();
                m_state = State::Path;
                --m_pointer;
            }
            return {};
        case State::SpecialAuthoritySlashes:
            if (c == '/' && remaining().starts_with('/')) {
                ++m_pointer;
            } else {
                --m_pointer;
            }
            m_state = State::SpecialAuthorityIgnoreSlashes;
            return {};
        case State::SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                m_state = State::Authority;
                --m_pointer;
            }
            return {};
        case State::Authority:
            return authority(c);
        case State::Host:
        case State::Hostname:
            return host(c);
        case State::Port:
            return port(c);
        case State::File:
            return file(c);
        case State::FileSlash:
            return file_slash(c);
        case State::FileHost:
            return file_host(c);
        case State::PathStart:
            return path_start(c);
        case State::Path:
            return path(c);
        case State::OpaquePath:
            return opaque_path(c);
        case State::Query:
            return query(c);
        case State::Fragment:
            if (c != kEof) {
                // The states that lead here have already set an empty fragment, but a run that
                // starts here by override may find none. Text is appended to a fragment that
                // exists.
                if (!m_url.m_fragment) {
                    m_url.m_fragment = std::string();
                }
                detail::append_percent_encoded(*m_url.m_fragment, static_cast<char>(c),
                                               EncodeSet::Fragment);
            }
            return {};
    }
    return Result::Failure;
}

UrlParser::Step UrlParser::scheme_start(int c) {
    if (is_ascii_alpha(static_cast<char32_t>(c))) {
        m_buffer.push_back(ascii_lower(static_cast<char>(c)));
        m_state = State::Scheme;
    } else if (!m_override) {
        m_state = State::NoScheme;
        --m_pointer;
    } else {
        return Result::Failure;
    }
    return {};
}

// Letters are lowercased as they are gathered, so the comparisons with "file" and with the scheme
// of the base hold for any spelling.
UrlParser::Step UrlParser::scheme(int c) {
    if (c != kEof &&
        (is_ascii_alpha(static_cast<char32_t>(c)) || is_ascii_digit(static_cast<char32_t>(c)) ||
         c == '+' || c == '-' || c == '.')) {
        m_buffer.push_back(ascii_lower(static_cast<char>(c)));
        return {};
    }
    if (c == ':') {
        if (m_override) {
            // An override may not switch between special and other schemes, turn a URL with
            // credentials or a port into "file", or leave "file" while the host is empty. Such a
            // change is ignored and still reported as Ok.
            if (url_is_special() != is_special_scheme(m_buffer)) {
                return Result::Ok;
            }
            if ((includes_credentials() || m_url.m_port) && m_buffer == "file") {
                return Result::Ok;
            }
            if (m_url.m_scheme == "file" && m_url.m_host && m_url.m_host->empty()) {
                return Result::Ok;
            }
        }
        // url_is_special() reads this field, so the override check above must come before the
        // assignment and the choice of the next state after it.
        m_url.m_scheme = m_buffer;
        if (m_override) {
            // A port that is the default of the new scheme is dropped: 443 disappears when "http"
            // becomes "https".
            if (m_url.m_port && default_port(m_url.m_scheme) == *m_url.m_port) {
                m_url.m_port.reset();
            }
            return Result::Ok;
        }
        m_buffer.clear();
        if (m_url.m_scheme == "file") {
            m_state = State::File;
        } else if (url_is_special() && m_base && m_base->m_scheme == m_url.m_scheme) {
            m_state = State::SpecialRelativeOrAuthority;
        } else if (url_is_special()) {
            m_state = State::SpecialAuthoritySlashes;
        } else if (remaining().starts_with('/')) {
            m_state = State::PathOrAuthority;
            ++m_pointer;
        } else {
            // With no slash after the colon, as in "mailto:x", the whole path is one string in
            // m_path[0] and is not split into segments.
            m_url.m_opaque_path = true;
            m_url.m_path.assign(1, std::string());
            m_state = State::OpaquePath;
        }
        return {};
    }
    if (!m_override) {
        m_buffer.clear();
        m_state = State::NoScheme;
        // What was read was no scheme after all, as in "a/b". loop raises -1 to 0, so the
        // no-scheme state reads the input from its first byte.
        m_pointer = -1;
        return {};
    }
    return Result::Failure;
}

UrlParser::Step UrlParser::no_scheme(int c) {
    // A reference without a scheme needs a base. A base with an opaque path has no segments to
    // resolve against, so only a fragment can be added to it.
    if (!m_base || (m_base->m_opaque_path && c != '#')) {
        return Result::Failure;
    }
    if (m_base->m_opaque_path && c == '#') {
        m_url.m_scheme = m_base->m_scheme;
        m_url.m_path = m_base->m_path;
        m_url.m_opaque_path = true;
        m_url.m_query = m_base->m_query;
        m_url.m_fragment = std::string();
        m_state = State::Fragment;
    } else if (m_base->m_scheme != "file") {
        m_state = State::Relative;
        --m_pointer;
    } else {
        m_state = State::File;
        --m_pointer;
    }
    return {};
}

// m_base is not null here: scheme and no_scheme test it on the way to this state, and to_state
// cannot select it.
UrlParser::Step UrlParser::relative(int c) {
    m_url.m_scheme = m_base->m_scheme;
    if (c == '/' || (url_is_special() && c == '\\')) {
        m_state = State::RelativeSlash;
        return {};
    }
    copy_authority_from_base();
    m_url.m_path = m_base->m_path;
    m_url.m_query = m_base->m_query;
    if (c == '?') {
        m_url.m_query = std::string();
        m_state = State::Query;
    } else if (c == '#') {
        m_url.m_fragment = std::string();
        m_state = State::Fragment;
    } else if (c != kEof) {
        // Other text starts a path beside the last segment of the base: "c" against "/a/b" gives
        // "/a/c". At kEof nothing is dropped, so an empty reference keeps the path and query of
        // the base.
        m_url.m_query.reset();
        shorten_path();
        m_state = State::Path;
        --m_pointer;
    }
    return {};
}

UrlParser::Step UrlParser::authority(int c) {
    if (c == '@') {
        // A further "@" shows that the previous one was part of the credentials, so it is put back
        // in encoded form: "a@b@h" gives the username "a%40b" and the host "h".
        if (m_at_sign_seen) {
            m_buffer.insert(0, "%40");
        }
        m_at_sign_seen = true;
        for (char b : m_buffer) {
            // Only the first colon divides username from password. The flag outlasts this call, so
            // text before a later "@" goes on filling the password.
            if (b == ':' && !m_password_token_seen) {
                m_password_token_seen = true;
                continue;
            }
            detail::append_percent_encoded(
                m_password_token_seen ? m_url.m_password : m_url.m_username, b,
                EncodeSet::Userinfo);
        }
        m_buffer.clear();
    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_is_special() && c == '\\')) {
        if (m_at_sign_seen && m_buffer.empty()) {
            return Result::Failure;
        }
        m_pointer -= static_cast<long>(m_buffer.size()) + 1;
        m_buffer.clear();
        m_state = State::Host;
    } else {
        m_buffer.push_back(static_cast<char>(c));
    }
    return {};
}

UrlParser::Step UrlParser::host(int c) {
    // The host of a "file" URL may be empty and never has a port, so file_host reads it instead.
    if (m_override && m_url.m_scheme == "file") {
        --m_pointer;
        m_state = State::FileHost;
    } else if (c == ':' && !m_inside_brackets) {
        if (m_buffer.empty()) {
            return Result::Failure;
        }
        if (m_override == State::Hostname) {
            return Result::Failure;
        }
        auto parsed = detail::parse_host(m_buffer, !url_is_special());
        if (!parsed) {
            return Result::Failure;
        }
        m_url.m_host = std::move(*parsed);
        m_buffer.clear();
        m_state = State::Port;
    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_is_special() && c == '\\')) {
        --m_pointer;
        if (url_is_special() && m_buffer.empty()) {
            return Result::Failure;
        }
        // A URL that is not special may have its host emptied, but not while it has credentials or
        // a port.
        if (m_override && m_buffer.empty() && (includes_credentials() || m_url.m_port)) {
            return Result::Failure;
        }
        auto parsed = detail::parse_host(m_buffer, !url_is_special());
        if (!parsed) {
            return Result::Failure;
        }
        m_url.m_host = std::move(*parsed);
        m_buffer.clear();
        m_state = State::PathStart;
        if (m_override) {
            return Result::Ok;
        }
    } else {
        // Colons between brackets belong to an IPv6 address and must not start the port.
        if (c == '[') {
            m_inside_brackets = true;
        } else if (c == ']') {
            m_inside_brackets = false;
        }
        m_buffer.push_back(static_cast<char>(c));
    }
    return {};
}

UrlParser::Step UrlParser::port(int c) {
    if (is_ascii_digit(static_cast<char32_t>(c))) {
        m_buffer.push_back(static_cast<char>(c));
    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_is_special() && c == '\\') ||
               m_override) {
        // With an override any other byte ends the number, so "80x" sets port 80, while the same
        // text fails in a whole URL.
        if (!m_buffer.empty()) {
            uint32_t value = 0;
            for (char d : m_buffer) {
                value = value * 10 + static_cast<uint32_t>(d - '0');
                // Testing after each digit stops long input before value can overflow, and still
                // lets leading zeros through.
                if (value > 65535) {
                    return Result::Failure;
                }
            }
            set_port_checked(static_cast<uint16_t>(value));
            m_buffer.clear();
            if (m_override) {
                return Result::Ok;
            }
        }
        if (m_override) {
            return Result::Failure;
        }
        m_state = State::PathStart;
        --m_pointer;
    } else {
        return Result::Failure;
    }
    return {};
}

void UrlParser::copy_authority_from_base() {
    m_url.m_username = m_base->m_username;
    m_url.m_password = m_base->m_password;
    m_url.m_host = m_base->m_host;
    m_url.m_port = m_base->m_port;
}

void UrlParser::set_port_checked(uint16_t port) {
    // A default port is stored as no port, so a URL that spells it out gets the same record as one
    // that leaves it out.
    if (default_port(m_url.m_scheme) == port) {
        m_url.m_port.reset();
    } else {
        m_url.m_port = port;
    }
}

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
    const std::string valid = to_valid_utf8(input);
    Url url;
    if (UrlParser::run(valid, base, url, std::nullopt) != UrlParser::Result::Ok) {
        return std::nullopt;
    }
    return url;
}

// The base is parsed first and must be valid even when the input is an absolute URL.
std::optional<Url> Url::parse(std::string_view input, std::string_view base) {
    auto base_url = parse(base);
    if (!base_url) {
        return std::nullopt;
    }
    return parse(input, &*base_url);
}

// Works on this record in place and without a base. True does not prove that anything changed,
// since the scheme state also reports Ok for a change it ignores.
bool Url::run_parser(std::string_view input, ParserState state) {
    const std::string valid = to_valid_utf8(input);
    return UrlParser::run(valid, nullptr, *this, to_state(state)) == UrlParser::Result::Ok;
}

}  // namespace veltrum::url
