#pragma once

// Text operations on file paths, without touching the disk. Two algebras implement the same
// interface: the POSIX one (base/posix_path.h), where "/" is the only separator and the only
// root, and the Windows one (base/windows_path.h), with drive, UNC and verbatim prefixes and
// both "\" and "/" read as separators. The platform layer decides which one the page gets.
//
// Paths are byte strings. Results that the page reads as names (normalize, join, basename)
// replace invalid UTF-8 with U+FFFD; the failing operations answer nothing and the caller
// answers the fixed text below.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace veltrum::path {

inline constexpr std::string_view kNoParent = "path does not have a parent";
inline constexpr std::string_view kNoExtension = "path does not have an extension";
inline constexpr std::string_view kNoBasename = "path does not have a basename";

class Algebra {
public:
    virtual ~Algebra() = default;

    // The separator the algebra writes.
    virtual char separator() const = 0;

    // "." and ".." worked out without making the path absolute; a trailing separator of `path`
    // is kept; "." and ".." alone answer themselves.
    virtual std::string normalize(std::string_view path) const = 0;

    // The pieces joined and normalized; "." when nothing remains. Empty pieces add nothing.
    virtual std::string join(std::span<const std::string> pieces) const = 0;

    // `current` (an absolute folder) with each piece appended in order by `append`, normalized.
    virtual std::string resolve(std::string_view current,
                                std::span<const std::string> pieces) const = 0;

    // `piece` appended to `base` by the joining rules: an absolute piece replaces the base.
    virtual std::string append(std::string_view base, std::string_view piece) const = 0;

    // `path` rebuilt so that it stays below `base`: the root becomes "_root_", ".." becomes
    // "_up_", "." and any prefix are dropped; then appended to `base`.
    virtual std::string append_below(std::string_view base, std::string_view path) const = 0;

    // The path in its plainest equivalent form (Windows: a verbatim drive path without its
    // "\\?\" when that changes nothing; POSIX: unchanged).
    virtual std::string simplify(std::string path) const = 0;

    // The parent path; nothing when the path has none.
    virtual std::optional<std::string> dirname(std::string_view path) const = 0;
    // The extension without its dot; nothing when the last part has none.
    virtual std::optional<std::string> extname(std::string_view path) const = 0;
    // The last part, with `ext` cut off its end when it ends so; nothing when there is none.
    virtual std::optional<std::string> basename(std::string_view path,
                                                std::optional<std::string_view> ext) const = 0;
    virtual bool is_absolute(std::string_view path) const = 0;
};

}  // namespace veltrum::path
