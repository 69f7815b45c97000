// Window and web view name patterns: the first line is a pattern, the rest a label. A pattern
// without wildcards matches exactly its own text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/glob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t line_end = text.find('\n');
    const std::string_view pattern_text = text.substr(0, line_end);
    const std::string_view label =
        line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1);

    auto compiled = veltrum::glob::Pattern::compile(pattern_text);
    if (!compiled.pattern) {
        return 0;
    }
    const bool matched = compiled.pattern->matches(label);
    if (pattern_text.find_first_of("*?[\\") == std::string_view::npos &&
        matched != (pattern_text == label)) {
        std::abort();
    }
    return 0;
}
