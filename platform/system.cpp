/*
 * Turns a scheme name into its origins, as scheme_form dictates.
 */
#include "platform/system.h"

namespace veltrum::platform {

std::vector<ServedOrigin> PlatformTraits::served_origins(std::string_view scheme) const {
    if (scheme_form == SchemeForm::OwnScheme) {
        return {ServedOrigin{std::string(scheme), "localhost", std::nullopt}};
    }
    std::string host = std::string(scheme) + ".localhost";
    // No port is set, so an origin with an explicit port compares unequal.
    return {ServedOrigin{"https", host, std::nullopt}, ServedOrigin{"http", host, std::nullopt}};
}

}  // namespace veltrum::platform
