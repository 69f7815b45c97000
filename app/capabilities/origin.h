#pragma once

// Which page addresses count as local: the frontend origin and the program's own origins.

#include <optional>
#include <string>
#include <vector>

#include "base/url.h"
#include "platform/system.h"

namespace veltrum::app {

// The URI schemes the program serves to its web views: its own origin first, then the
// invocation scheme.
inline const std::vector<std::string>& served_schemes() {
    static const std::vector<std::string> schemes{"bridge", "ipc"};
    return schemes;
}

// The origins under which this platform's engine shows the served schemes.
std::vector<platform::ServedOrigin> program_origins(const platform::PlatformTraits& traits);

class OriginRules {
public:
    // `own_origins` are the origins of the program's served schemes exactly as the engine
    // shows them (program_origins()).
    OriginRules(const url::Url& frontend, std::vector<platform::ServedOrigin> own_origins);

    // An address is local when its scheme, host and port equal those of the frontend, a
    // default port counting as none, or those of one of the program's own origins. Everything
    // else is remote: another port or another form of a served scheme (on an engine that shows
    // our schemes as "ipc://localhost", "http://ipc.localhost:<port>" is any program on
    // loopback), addresses with an opaque origin (data:, about:, file:), and blob: addresses,
    // whose own scheme matches none of the rules even when the frontend made them.
    bool is_local(const url::Url& page) const;

private:
    std::string m_frontend_scheme;
    std::optional<std::string> m_frontend_host;
    std::optional<uint16_t> m_frontend_port;
    std::vector<platform::ServedOrigin> m_own_origins;
};

}  // namespace veltrum::app
