#pragma once

// Which page addresses count as local: the frontend origin and the program's own origins.

#include <optional>
#include <string>
#include <vector>

#include "base/url.h"

namespace veltrum::app {

class OriginRules {
public:
    // `served_schemes` are the URI schemes the program serves to its web views ("bridge",
    // "ipc"); the first of the program's own origins is that of the scheme "bridge".
    OriginRules(const url::Url& frontend, std::vector<std::string> served_schemes);

    // An address is local when, tested in this order:
    //  1. it is on the program's own origin: http or https with the host "bridge.localhost"
    //     (how WebView2 shows our scheme), or the scheme "bridge" with the host "localhost" (how
    //     WebKitGTK shows it);
    //  2. its scheme, host and port equal the frontend's, a default port counting as none;
    //  3. it is http or https with the host "<scheme>.localhost", or the scheme <scheme> with
    //     the host "localhost", for a scheme the program serves.
    // Everything else is remote, among them addresses with an opaque origin (data:, about:,
    // file:) and blob: addresses, whose own scheme matches none of the rules even when the
    // frontend made them. Ports are not compared in rules 1 and 3: the engine serves those
    // schemes itself, whatever port an address might name.
    bool is_local(const url::Url& page) const;

private:
    std::string m_frontend_scheme;
    std::optional<std::string> m_frontend_host;
    std::optional<uint16_t> m_frontend_port;
    std::vector<std::string> m_served_schemes;
};

}  // namespace veltrum::app
