#pragma once

// Remote grants: the URL Pattern a remote page's address must match.

#include <memory>
#include <string>
#include <string_view>

namespace veltrum::url {
class UrlPattern;
}

namespace veltrum::app {

struct CompiledRemotePattern {
    std::shared_ptr<const url::UrlPattern> pattern;
    std::string error;  // why, when pattern is null
};

// Compiles the URL Pattern of a capability for remote pages.
CompiledRemotePattern compile_remote_pattern(std::string_view text);

// Whether the page address `page_url` matches `pattern`. A match that the regular expression
// engine gave up on counts as a match for a denial and as no match for a grant, so that
// running into the engine's limit never lets a call through.
enum class PatternUse { Deny, Grant };
bool remote_pattern_matches(const url::UrlPattern& pattern, std::string_view page_url,
                            PatternUse use);

}  // namespace veltrum::app
