#include "app/capabilities/remote_pattern.h"

namespace veltrum::app {

// TODO(urlpattern): wire these to url::UrlPattern once base/url_pattern.h is in the tree. Until
// then no remote capability can be compiled (creating the set fails, which is fatal at start-up)
// and no remote page is ever accepted. The program's own capabilities are all local.
CompiledRemotePattern compile_remote_pattern(std::string_view text) {
    return {nullptr, "URL patterns for remote pages are not supported: " + std::string(text)};
}

bool remote_pattern_accepts(const url::UrlPattern&, std::string_view) {
    return false;
}

}  // namespace veltrum::app
