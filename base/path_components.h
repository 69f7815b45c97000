#pragma once

// The part both path algebras share: a path split into prefix, root and parts, and the
// operations of base/path_algebra.h written once over that split. Each algebra supplies how a
// path splits and how a result is simplified. Internal to base/.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/path_algebra.h"

namespace veltrum::path::detail {

enum class PrefixKind {
    None,
    Drive,         // C:
    Unc,           // \\server\share
    Device,        // \\.\name
    Verbatim,      // \\?\name
    VerbatimUnc,   // \\?\UNC\server\share
    VerbatimDisk,  // \\?\C:
};

// Byte offsets into the split text.
struct Part {
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct Components {
    std::string_view text;
    PrefixKind prefix_kind = PrefixKind::None;
    std::size_t prefix_end = 0;
    bool explicit_root = false;  // a separator right after the prefix (or at the start)
    std::size_t root_end = 0;    // prefix_end, plus one for an explicit root
    // Non-empty parts in order. "." stays only as the first part of a path with neither a
    // prefix nor a root.
    std::vector<Part> parts;

    std::string_view prefix() const { return text.substr(0, prefix_end); }
    std::string_view part(std::size_t index) const {
        return text.substr(parts[index].begin, parts[index].end - parts[index].begin);
    }
    // A UNC share, a device or a verbatim name stands for its own root even without a
    // separator after it; a drive prefix needs one.
    bool has_root() const;
};

// Where a prefix ends and which characters separate the parts after it.
struct PrefixSplit {
    PrefixKind kind = PrefixKind::None;
    std::size_t end = 0;
    bool backslash_only = false;  // verbatim paths take "/" as an ordinary character
};

class AlgebraBase : public Algebra {
public:
    explicit AlgebraBase(char separator) : m_separator(separator) {}

    char separator() const override { return m_separator; }
    std::string normalize(std::string_view path) const override;
    std::string join(std::span<const std::string> pieces) const override;
    std::string resolve(std::string_view current,
                        std::span<const std::string> pieces) const override;
    std::string append(std::string_view base, std::string_view piece) const override;
    std::string append_below(std::string_view base, std::string_view path) const override;
    std::optional<std::string> dirname(std::string_view path) const override;
    std::optional<std::string> extname(std::string_view path) const override;
    std::optional<std::string> basename(std::string_view path,
                                        std::optional<std::string_view> ext) const override;
    bool is_absolute(std::string_view path) const override;

    Components split(std::string_view path) const;

protected:
    virtual PrefixSplit split_prefix(std::string_view path) const = 0;
    // A separator of a path without a verbatim prefix.
    virtual bool is_separator(char c) const = 0;

private:
    enum class InvalidParts { Skip, Keep };
    std::string normalize_plain(std::string_view path, InvalidParts invalid) const;
    // `piece` appended to `base` in place; `base_prefix_end` is kept up to date, so that a
    // long series of pieces costs time in proportion to their length only.
    void append_in_place(std::string& base, std::size_t& base_prefix_end,
                         std::string_view piece) const;

    char m_separator;
};

}  // namespace veltrum::path::detail
