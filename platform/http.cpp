/*
 * Looks up a header field by a linear scan that ignores case, so the earliest duplicate wins.
 */
#include "platform/http.h"

#include <algorithm>
#include <cctype>

namespace veltrum::platform {

const std::string* find_header(const HeaderList& headers, std::string_view name) {
    auto same = [name](const std::string& candidate) {
        return std::equal(
            candidate.begin(), candidate.end(), name.begin(), name.end(),
            [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
    };
    for (const auto& [key, value] : headers) {
        if (same(key)) {
            // Points into the caller's list, so it must not outlive that entry.
            return &value;
        }
    }
    return nullptr;
}

}  // namespace veltrum::platform
