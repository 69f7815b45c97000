// The path operations, written once over the split of base/path_components.h.

#include "base/path_components.h"
#include "base/utf8.h"

namespace veltrum::path::detail {

// Takes path text apart into a prefix, an optional root separator and parts, and builds new paths
// from them. split() does the first half and stores offsets into the caller's text, so that text
// must outlive the Components. normalize(), join() and resolve() rebuild through normalize_plain()
// and then simplify(), while dirname(), extname(), basename() and is_absolute() work from the
// split itself. A UNC, device or verbatim prefix counts as rooted on its own, whereas a drive
// needs a separator after it: "C:\a" has a root, "C:a" has none.
bool Components::has_root() const {
    switch (prefix_kind) {
        case PrefixKind::Unc:
        case PrefixKind::Device:
        case PrefixKind::Verbatim:
        case PrefixKind::VerbatimUnc:
            return true;
        case PrefixKind::None:
        case PrefixKind::Drive:
        case PrefixKind::VerbatimDisk:
            break;
    }
    return explicit_root;
}

Components AlgebraBase::split(std::string_view path) const {
    Components c;
    c.text = path;
    PrefixSplit prefix = split_prefix(path);
    c.prefix_kind = prefix.kind;
    c.prefix_end = prefix.end;
    // After a backslash_only prefix a '/' is an ordinary character and stays inside its part.
    auto separates = [&](char ch) { return prefix.backslash_only ? ch == '\\' : is_separator(ch); };

    std::size_t at = prefix.end;
    if (at < path.size() && separates(path[at])) {
        c.explicit_root = true;
        ++at;
    }
    c.root_end = at;
    const bool relative = c.prefix_kind == PrefixKind::None && !c.explicit_root;
    while (at < path.size()) {
        std::size_t end = at;
        while (end < path.size() && !separates(path[end])) {
            ++end;
        }
        // Runs of separators give empty stretches, which are not stored as parts.
        if (end > at) {
            std::string_view part = path.substr(at, end - at);
            // Only a "." that starts a relative path is kept: "./a/./b" splits into ".", "a" and
            // "b".
            if (part != "." || (relative && c.parts.empty() && at == 0)) {
                c.parts.push_back({at, end});
            }
        }
        at = end + 1;
    }
    return c;
}

// Purely textual: ".." takes back the part before it, and is dropped when there is none, so
// "a/../../b" becomes "b" and the prefix and root are never eaten.
std::string AlgebraBase::normalize_plain(std::string_view path, InvalidParts invalid) const {
    Components c = split(path);
    std::string out(c.prefix());
    if (c.explicit_root) {
        out += m_separator;
    }
    // The length of the text before each part still in it, so that ".." can take it back.
    std::vector<std::size_t> marks;
    // "C:a" names "a" in the drive's current folder; a separator after "C:" would make it
    // the absolute "C:\a", another file.
    const bool drive_relative =
        (c.prefix_kind == PrefixKind::Drive || c.prefix_kind == PrefixKind::VerbatimDisk) &&
        !c.explicit_root;
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
        std::string_view part = c.part(i);
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            if (!marks.empty()) {
                out.resize(marks.back());
                marks.pop_back();
            }
            continue;
        }
        if (invalid == InvalidParts::Skip && !utf8::is_valid(part)) {
            continue;
        }
        // The mark is taken before the separator is added, so that ".." removes both: in "/a/b"
        // the mark for "b" is 2, and cutting there leaves "/a".
        marks.push_back(out.size());
        // A separator in front of the first part of a relative path would turn it into a rooted
        // one.
        if (!out.empty() && !is_separator(out.back()) &&
            !(drive_relative && out.size() == c.prefix_end)) {
            out += m_separator;
        }
        out += part;
    }
    return out;
}

std::string AlgebraBase::normalize(std::string_view path) const {
    std::string result = simplify(normalize_plain(path, InvalidParts::Skip));
    if (result.empty()) {
        if (path == "." || path == "..") {
            return std::string(path);
        }
        return result;
    }
    // A trailing separator in the input survives ("a/b/" keeps it), but a result that already ends
    // in one, such as a bare root, does not get a second.
    if (!path.empty() && is_separator(path.back()) && !is_separator(result.back())) {
        result += m_separator;
    }
    return utf8::sanitize(result);
}

// The pieces are glued as text, so a later rooted piece does not replace the earlier ones as it
// does in resolve(): "a" and "/b" give "a/b".
std::string AlgebraBase::join(std::span<const std::string> pieces) const {
    std::string text;
    for (const std::string& piece : pieces) {
        // An empty piece would otherwise become a lone separator, which reads as the root and
        // would turn a relative result into an absolute one.
        if (piece.empty()) {
            continue;
        }
        text += piece;
        if (!is_separator(piece.back())) {
            text += m_separator;
        }
    }
    std::string result = simplify(normalize_plain(text, InvalidParts::Skip));
    if (result.empty()) {
        return ".";
    }
    return utf8::sanitize(result);
}

// `base_prefix_end` must be the prefix length of `base` on entry and is kept so on return, which
// lets resolve() chain calls without splitting again. `piece` must not view `base`'s own buffer,
// since that may be reallocated before the piece is added.
void AlgebraBase::append_in_place(std::string& base, std::size_t& base_prefix_end,
                                  std::string_view piece) const {
    PrefixSplit prefix = split_prefix(piece);
    if (prefix.kind != PrefixKind::None) {
        // Absolute, or relative to another drive: either way the piece stands on its own.
        base.assign(piece);
        base_prefix_end = prefix.end;
        return;
    }
    // A rooted piece without a prefix replaces all but the prefix: "C:\a" with "\b" gives "C:\b".
    if (!piece.empty() && is_separator(piece.front())) {
        base.resize(base_prefix_end);
        base += piece;
        return;
    }
    if (!base.empty() && !is_separator(base.back())) {
        base += m_separator;
    }
    base += piece;
}

std::string AlgebraBase::append(std::string_view base, std::string_view piece) const {
    std::string text(base);
    std::size_t prefix_end = split_prefix(base).end;
    append_in_place(text, prefix_end, piece);
    return text;
}

std::string AlgebraBase::resolve(std::string_view current,
                                 std::span<const std::string> pieces) const {
    std::string text(current);
    std::size_t prefix_end = split_prefix(current).end;
    for (const std::string& piece : pieces) {
        append_in_place(text, prefix_end, piece);
    }
    // Invalid UTF-8 is kept and not sanitized here, because dropping or altering a part would name
    // a different path.
    return simplify(normalize_plain(text, InvalidParts::Keep));
}

// Root and ".." become ordinary folder names, so no part climbs out of `base`: "/a/../b" is placed
// under it as "_root_", "a", "_up_", "b".
std::string AlgebraBase::append_below(std::string_view base, std::string_view path) const {
    Components c = split(path);
    std::string below;
    auto add = [&](std::string_view part) {
        if (!below.empty()) {
            below += m_separator;
        }
        below += part;
    };
    if (c.explicit_root) {
        add("_root_");
    }
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
        std::string_view part = c.part(i);
        if (part == ".") {
            continue;
        }
        add(part == ".." ? std::string_view("_up_") : part);
    }
    // Concatenated rather than appended by the joining rules: a first part such as "C:x" (the
    // "." before it dropped) would otherwise read as a prefix and replace the base folder.
    std::string path_below(base);
    if (path_below.empty() || !is_separator(path_below.back())) {
        path_below += m_separator;
    }
    return path_below + below;
}

std::optional<std::string> AlgebraBase::dirname(std::string_view path) const {
    Components c = split(path);
    if (c.parts.empty()) {
        return std::nullopt;
    }
    if (c.parts.size() == 1) {
        // The prefix and root stay; a relative path of one part has the empty parent.
        return simplify(std::string(path.substr(0, c.root_end)));
    }
    // Cutting at the end of the next-to-last part also drops the separators after it: "a/b//c"
    // gives "a/b".
    return simplify(std::string(path.substr(0, c.parts[c.parts.size() - 2].end)));
}

std::optional<std::string> AlgebraBase::extname(std::string_view path) const {
    Components c = split(path);
    if (c.parts.empty()) {
        return std::nullopt;
    }
    std::string_view name = c.part(c.parts.size() - 1);
    if (name == "..") {
        return std::nullopt;
    }
    std::size_t dot = name.rfind('.');
    // A name whose only dot comes first, such as ".profile", has no extension; "a." has an empty
    // one, which differs from none.
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    std::string_view extension = name.substr(dot + 1);
    if (!utf8::is_valid(extension)) {
        return std::nullopt;
    }
    return std::string(extension);
}

std::optional<std::string> AlgebraBase::basename(std::string_view path,
                                                 std::optional<std::string_view> ext) const {
    Components c = split(path);
    if (c.parts.empty()) {
        return std::nullopt;
    }
    std::string_view name = c.part(c.parts.size() - 1);
    if (name == "..") {
        return std::nullopt;
    }
    // `ext` is a literal suffix, dot included: "a.txt" gives "a" with ".txt" but "a." with "txt".
    if (ext && name.ends_with(*ext)) {
        name.remove_suffix(ext->size());
    }
    return utf8::sanitize(name);
}

// A root alone is not enough here: "C:\a" is absolute, while "C:a" and "\a" still depend on a
// current folder or drive.
bool AlgebraBase::is_absolute(std::string_view path) const {
    Components c = split(path);
    return c.prefix_kind != PrefixKind::None && c.has_root();
}

}  // namespace veltrum::path::detail
