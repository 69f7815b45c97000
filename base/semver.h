#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrum {

// A semantic version (major.minor.patch with optional pre-release and build identifiers).
struct SemVer {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build;

    // Nothing when `text` is not a valid semantic version.
    static std::optional<SemVer> parse(std::string_view text);
    std::string to_string() const;

    friend bool operator==(const SemVer&, const SemVer&) = default;
};

}  // namespace veltrum
