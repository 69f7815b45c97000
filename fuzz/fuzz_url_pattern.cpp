// URL Pattern with its regular expression engine: the first line is a pattern (compiled
// against a base address), the rest an address to match. Neither may crash, run past the
// engine's work limit or read out of bounds; a plain match and the three-way outcome agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/url_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using veltrum::url::UrlPattern;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t line_end = text.find('\n');
    const std::string_view pattern_text = text.substr(0, line_end);
    const std::string_view address =
        line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1);

    auto created = UrlPattern::create(pattern_text, std::string_view("https://base.test/dir/"));
    if (!created.pattern) {
        return 0;
    }
    const UrlPattern& pattern = *created.pattern;
    const bool matched = pattern.test(address);
    const UrlPattern::Outcome outcome = pattern.match_outcome(address);
    if (matched != (outcome == UrlPattern::Outcome::Match)) {
        std::abort();
    }
    return 0;
}
