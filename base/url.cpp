// The URL record's getters and setters, and the small helpers of base/url.h.

#include "base/url.h"

#include <string>
#include <string_view>

#include "base/url_internal.h"

namespace veltrum::url {

// Compares exactly, so the scheme must already be in lower case: "HTTP" gets nothing.
// is_special_scheme relies on this list, so a scheme added here also becomes special.
std::optional<uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
    return scheme == "file" || default_port(scheme).has_value();
}

bool Url::is_special() const {
    return is_special_scheme(m_scheme);
}

std::optional<uint16_t> Url::effective_port() const {
    // Tests whether a port is present, not its value, so a written port 0 is returned as 0.
    return m_port ? m_port : default_port(m_scheme);
}

Url Url::with_scheme(std::string_view scheme) {
    Url url;
    url.m_scheme = scheme;
    return url;
}

Url Url::with_empty_opaque_path() {
    Url url;
    url.m_opaque_path = true;
    // An opaque path is kept as one element, so an empty one is a single empty string, not an
    // empty list.
    url.m_path.assign(1, std::string());
    return url;
}

namespace {

// Each segment of a list path gets a leading slash: {} gives "", {""} gives "/" and {"a", ""}
// gives "/a/".
std::string serialize_path(const std::vector<std::string>& path, bool opaque) {
    if (opaque) {
        return path.empty() ? std::string() : path[0];
    }
    std::string out;
    for (const std::string& segment : path) {
        out += '/';
        out += segment;
    }
    return out;
}

}  // namespace

std::string Url::serialize(bool exclude_fragment) const {
    std::string out = m_scheme + ":";
    if (m_host) {
        out += "//";
        if (!m_username.empty() || !m_password.empty()) {
            out += m_username;
            if (!m_password.empty()) {
                out += ':';
                out += m_password;
            }
            out += '@';
        }
        out += *m_host;
        if (m_port) {
            out += ':';
            out += std::to_string(*m_port);
        }
    }
    if (!m_host && !m_opaque_path && m_path.size() > 1 && m_path[0].empty()) {
        out += "/.";
    }
    out += serialize_path(m_path, m_opaque_path);
    if (m_query) {
        out += '?';
        out += *m_query;
    }
    if (!exclude_fragment && m_fragment) {
        out += '#';
        out += *m_fragment;
    }
    return out;
}

std::string Url::href() const {
    return serialize();
}

std::string Url::origin() const {
    // A blob URL takes the origin of the URL held in its path. Only an http or https inner URL
    // counts, so the recursion goes one level deep.
    if (m_scheme == "blob") {
        auto inner = parse(pathname());
        if (inner && (inner->m_scheme == "http" || inner->m_scheme == "https")) {
            return inner->origin();
        }
        return "null";
    }
    if (m_scheme == "ftp" || m_scheme == "http" || m_scheme == "https" || m_scheme == "ws" ||
        m_scheme == "wss") {
        std::string out = m_scheme + "://" + m_host.value_or(std::string());
        if (m_port) {
            out += ':';
            out += std::to_string(*m_port);
        }
        return out;
    }
    return "null";
}

std::string Url::protocol() const {
    return m_scheme + ":";
}
std::string Url::username() const {
    return m_username;
}
std::string Url::password() const {
    return m_password;
}

std::string Url::host() const {
    if (!m_host) {
        return {};
    }
    if (!m_port) {
        return *m_host;
    }
    return *m_host + ":" + std::to_string(*m_port);
}

std::string Url::hostname() const {
    return m_host.value_or(std::string());
}
std::string Url::port() const {
    return m_port ? std::to_string(*m_port) : std::string();
}
std::string Url::pathname() const {
    return serialize_path(m_path, m_opaque_path);
}

std::string Url::search() const {
    // An empty query and an absent one both give "" here, while serialize still writes "?" for the
    // empty one. hash() treats the fragment the same way.
    return (!m_query || m_query->empty()) ? std::string() : "?" + *m_query;
}

std::string Url::hash() const {
    return (!m_fragment || m_fragment->empty()) ? std::string() : "#" + *m_fragment;
}

namespace {

bool cannot_have_credentials_or_port(const std::optional<std::string>& host,
                                     std::string_view scheme) {
    return !host || host->empty() || scheme == "file";
}

}  // namespace

void Url::set_href(std::string_view value) {
    // Parses into a separate record, so a value that fails leaves this one untouched.
    if (auto parsed = parse(value)) {
        *this = std::move(*parsed);
    }
}

void Url::set_protocol(std::string_view value) {
    std::string input(value);
    // The parser needs a colon to see where the scheme ends, so a bare "https" is accepted as well
    // as "https:".
    input += ':';
    run_parser(input, ParserState::SchemeStart);
}

void Url::set_username(std::string_view value) {
    if (cannot_have_credentials_or_port(m_host, m_scheme)) {
        return;
    }
    // '%' is not in the Userinfo set, so existing escapes survive: "a%40b" is stored unchanged,
    // and "a@b" becomes "a%40b".
    m_username = detail::percent_encode_bytes(to_valid_utf8(value), EncodeSet::Userinfo);
}

void Url::set_password(std::string_view value) {
    if (cannot_have_credentials_or_port(m_host, m_scheme)) {
        return;
    }
    m_password = detail::percent_encode_bytes(to_valid_utf8(value), EncodeSet::Userinfo);
}

void Url::set_host(std::string_view value) {
    if (m_opaque_path) {
        return;
    }
    run_parser(value, ParserState::Host);
}

void Url::set_hostname(std::string_view value) {
    if (m_opaque_path) {
        return;
    }
    run_parser(value, ParserState::Hostname);
}

void Url::set_port(std::string_view value) {
    if (cannot_have_credentials_or_port(m_host, m_scheme)) {
        return;
    }
    if (value.empty()) {
        m_port.reset();
        return;
    }
    run_parser(value, ParserState::Port);
}

void Url::set_pathname(std::string_view value) {
    if (m_opaque_path) {
        return;
    }
    // The old segments must go first, or the parser would add the new path after them.
    m_path.clear();
    run_parser(value, ParserState::PathStart);
}

void Url::set_search(std::string_view value) {
    // Only an empty value removes the query; a lone "?" leaves one that is present but empty.
    // set_hash does the same with "#".
    if (value.empty()) {
        m_query.reset();
        return;
    }
    if (value.starts_with('?')) {
        value.remove_prefix(1);
    }
    m_query = std::string();
    run_parser(value, ParserState::Query);
}

void Url::set_hash(std::string_view value) {
    if (value.empty()) {
        m_fragment.reset();
        return;
    }
    if (value.starts_with('#')) {
        value.remove_prefix(1);
    }
    m_fragment = std::string();
    run_parser(value, ParserState::Fragment);
}

}  // namespace veltrum::url
