// The states of the basic URL parser that read "file" URLs, paths, queries and fragments.

#include <string>
#include <string_view>

#include "base/url.h"
#include "base/url_internal.h"

namespace veltrum::url {

using detail::ascii_lower;
using detail::EncodeSet;
using detail::is_ascii_alpha;
using State = UrlParser::State;

namespace {

// Reads the later parts of a URL and applies the special rules of "file" URLs. file, file_slash
// and file_host settle the host and what is taken over from a base; path then splits the text into
// segments and resolves dot segments as it goes, so m_url.m_path is already normalized when the
// input ends. Drive letters run through these states: "C:" as the first segment acts as a root,
// which ".." does not remove, and is not mistaken for a host.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
           (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}

// The drive letter must be the whole segment: "C|" and "C:/x" qualify, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) {
        return false;
    }
    if (s.size() == 2) {
        return true;
    }
    const char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

// path leaves percent-encoded dots undecoded in the buffer, so they are matched as text, with
// "%2E" equal to "%2e".
bool is_single_dot_segment(std::string_view s) {
    return s == "." || iequals(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

}  // namespace

void UrlParser::shorten_path() {
    auto& path = m_url.m_path;
    if (m_url.m_scheme == "file" && path.size() == 1 &&
        is_normalized_windows_drive_letter(path[0])) {
        return;
    }
    if (!path.empty()) {
        path.pop_back();
    }
}

UrlParser::Step UrlParser::file(int c) {
    m_url.m_scheme = "file";
    // Set before the base is looked at, so a "file" URL has a host from the start, even if it is
    // an empty one.
    m_url.m_host = std::string();
    if (c == '/' || c == '\\') {
        m_state = State::FileSlash;
    } else if (m_base && m_base->m_scheme == "file") {
        m_url.m_host = m_base->m_host;
        m_url.m_path = m_base->m_path;
        m_url.m_query = m_base->m_query;
        if (c == '?') {
            m_url.m_query = std::string();
            m_state = State::Query;
        } else if (c == '#') {
            m_url.m_fragment = std::string();
            m_state = State::Fragment;
        } else if (c != kEof) {
            m_url.m_query.reset();
            // A reference that names its own drive replaces the whole path of the base; any other
            // loses only the last segment. At kEof the path and query are kept as they are.
            if (!starts_with_windows_drive_letter(rest_from_pointer())) {
                shorten_path();
            } else {
                m_url.m_path.clear();
            }
            m_state = State::Path;
            --m_pointer;
        }
    } else {
        m_state = State::Path;
        --m_pointer;
    }
    return {};
}

UrlParser::Step UrlParser::file_slash(int c) {
    if (c == '/' || c == '\\') {
        m_state = State::FileHost;
        return {};
    }
    if (m_base && m_base->m_scheme == "file") {
        m_url.m_host = m_base->m_host;
        if (!starts_with_windows_drive_letter(rest_from_pointer()) && !m_base->m_path.empty() &&
            is_normalized_windows_drive_letter(m_base->m_path[0])) {
            m_url.m_path.push_back(m_base->m_path[0]);
        }
    }
    m_state = State::Path;
    --m_pointer;
    return {};
}

UrlParser::Step UrlParser::file_host(int c) {
    if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
        --m_pointer;
        if (!m_override && is_windows_drive_letter(m_buffer)) {
            // The buffer is kept: the path state takes it as the drive letter segment.
            m_state = State::Path;
        } else if (m_buffer.empty()) {
            m_url.m_host = std::string();
            if (m_override) {
                return Result::Ok;
            }
            m_state = State::PathStart;
        } else {
            auto parsed = detail::parse_host(m_buffer, !url_is_special());
            if (!parsed) {
                return Result::Failure;
            }
            // For "file" URLs "localhost" is stored as the empty host, so both spellings give the
            // same record.
            if (*parsed == "localhost") {
                parsed->clear();
            }
            m_url.m_host = std::move(*parsed);
            if (m_override) {
                return Result::Ok;
            }
            m_buffer.clear();
            m_state = State::PathStart;
        }
    } else {
        m_buffer.push_back(static_cast<char>(c));
    }
    return {};
}

UrlParser::Step UrlParser::path_start(int c) {
    if (url_is_special()) {
        m_state = State::Path;
        // A leading slash only opens the path and is consumed here; any other byte already belongs
        // to the first segment and is read again.
        if (c != '/' && c != '\\') {
            --m_pointer;
        }
    } else if (!m_override && c == '?') {
        m_url.m_query = std::string();
        m_state = State::Query;
    } else if (!m_override && c == '#') {
        m_url.m_fragment = std::string();
        m_state = State::Fragment;
    } else if (c != kEof) {
        m_state = State::Path;
        if (c != '/') {
            --m_pointer;
        }
    } else if (m_override && !m_url.m_host) {
        // Emptying the path of a URL that has no host leaves one empty segment instead of no path
        // at all.
        m_url.m_path.emplace_back();
    }
    return {};
}

UrlParser::Step UrlParser::path(int c) {
    const bool slash = c == '/' || (url_is_special() && c == '\\');
    if (c == kEof || slash || (!m_override && (c == '?' || c == '#'))) {
        if (is_double_dot_segment(m_buffer)) {
            shorten_path();
            // A dot segment at the end leaves an empty segment, which stands for the final slash:
            // "/a/b/.." becomes "/a/", but "/a/b/../c" becomes "/a/c".
            if (!slash) {
                m_url.m_path.emplace_back();
            }
        } else if (is_single_dot_segment(m_buffer) && !slash) {
            m_url.m_path.emplace_back();
        } else if (!is_single_dot_segment(m_buffer)) {
            // A first segment "C|" is stored as "C:", the form that shorten_path and file_slash
            // test for.
            if (m_url.m_scheme == "file" && m_url.m_path.empty() &&
                is_windows_drive_letter(m_buffer)) {
                m_buffer[1] = ':';
            }
            m_url.m_path.push_back(m_buffer);
        }
        m_buffer.clear();
        // Under an override "?" and "#" do not end the path, so they are added to the segment
        // below and never get here.
        if (c == '?') {
            m_url.m_query = std::string();
            m_state = State::Query;
        } else if (c == '#') {
            m_url.m_fragment = std::string();
            m_state = State::Fragment;
        }
    } else {
        detail::append_percent_encoded(m_buffer, static_cast<char>(c), EncodeSet::Path);
    }
    return {};
}

UrlParser::Step UrlParser::opaque_path(int c) {
    if (m_url.m_path.empty()) {
        m_url.m_path.emplace_back();
    }
    if (c == '?') {
        m_url.m_query = std::string();
        m_state = State::Query;
    } else if (c == '#') {
        m_url.m_fragment = std::string();
        m_state = State::Fragment;
    } else if (c == ' ') {
        // Only the last space before a delimiter is encoded: "x", two spaces and "#" give "x", a
        // space and "%20".
        const std::string_view rest = remaining();
        if (rest.starts_with('?') || rest.starts_with('#')) {
            m_url.m_path[0] += "%20";
        } else {
            m_url.m_path[0] += ' ';
        }
    } else if (c != kEof) {
        detail::append_percent_encoded(m_url.m_path[0], static_cast<char>(c), EncodeSet::C0Control);
    }
    return {};
}

UrlParser::Step UrlParser::query(int c) {
    if ((!m_override && c == '#') || c == kEof) {
        const EncodeSet set = url_is_special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
        if (!m_url.m_query) {
            m_url.m_query = std::string();
        }
        // The buffer holds raw bytes, encoded here in one go. They are appended, so a query
        // already in the record is extended, not replaced.
        for (char b : m_buffer) {
            detail::append_percent_encoded(*m_url.m_query, b, set);
        }
        m_buffer.clear();
        if (c == '#') {
            m_url.m_fragment = std::string();
            m_state = State::Fragment;
        }
    } else {
        m_buffer.push_back(static_cast<char>(c));
    }
    return {};
}

}  // namespace veltrum::url
