#include "app/capabilities/remote_pattern.h"

#include "base/url_pattern.h"

namespace veltrum::app {

// A capability names its remote pages by a full pattern string ("https://*.example.com/*"):
// there is no base address to fill in a missing protocol or host.
CompiledRemotePattern compile_remote_pattern(std::string_view text) {
    url::UrlPattern::Created created = url::UrlPattern::create(text);
    if (!created.pattern) {
        return {nullptr, "invalid URL pattern '" + std::string(text) + "': " + created.error};
    }
    return {std::make_shared<const url::UrlPattern>(std::move(*created.pattern)), {}};
}

bool remote_pattern_matches(const url::UrlPattern& pattern, std::string_view page_url,
                            PatternUse use) {
    switch (pattern.match_outcome(page_url)) {
        case url::UrlPattern::Outcome::Match:
            return true;
        case url::UrlPattern::Outcome::NoMatch:
            return false;
        case url::UrlPattern::Outcome::LimitExceeded:
            return use == PatternUse::Deny;
    }
    return use == PatternUse::Deny;
}

}  // namespace veltrum::app
