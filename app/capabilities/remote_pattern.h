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

// True when the page address `page_url` matches `pattern`.
bool remote_pattern_accepts(const url::UrlPattern& pattern, std::string_view page_url);

}  // namespace veltrum::app
