/*
 * Gathers the origins the engine shows for the served schemes, then judges a page address by
 * comparing its scheme, host and port with the frontend's and with those origins.
 */
#include "app/capabilities/origin.h"

#include <algorithm>

namespace veltrum::app {

std::vector<platform::ServedOrigin> program_origins(const platform::PlatformTraits& traits) {
    std::vector<platform::ServedOrigin> origins;
    for (const std::string& scheme : served_schemes()) {
        // One scheme may have several forms; all are kept.
        auto forms = traits.served_origins(scheme);
        origins.insert(origins.end(), forms.begin(), forms.end());
    }
    return origins;
}

OriginRules::OriginRules(const url::Url& frontend, std::vector<platform::ServedOrigin> own_origins)
    : m_frontend_scheme(frontend.scheme()),
      m_frontend_host(frontend.host_record()),
      m_frontend_port(frontend.port_number()),
      m_own_origins(std::move(own_origins)) {}

bool OriginRules::is_local(const url::Url& page) const {
    // The dereference of the host below relies on this early return.
    if (!page.has_host()) {
        return false;
    }
    const std::string& host = *page.host_record();
    const std::string& scheme = page.scheme();
    const std::optional<uint16_t> port = page.port_number();
    if (scheme == m_frontend_scheme && host == m_frontend_host && port == m_frontend_port) {
        return true;
    }
    return std::any_of(m_own_origins.begin(), m_own_origins.end(),
                       [&](const platform::ServedOrigin& own) {
                           return scheme == own.scheme && host == own.host && port == own.port;
                       });
}

}  // namespace veltrum::app
