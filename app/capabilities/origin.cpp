#include "app/capabilities/origin.h"

#include <algorithm>
#include <string_view>

namespace veltrum::app {
namespace {

constexpr std::string_view own_scheme = "bridge";
constexpr std::string_view localhost = "localhost";
constexpr std::string_view dot_localhost = ".localhost";

bool is_web_scheme(std::string_view scheme) {
    return scheme == "https" || scheme == "http";
}

// True when `page` shows the served scheme `scheme` in either form: "https://<scheme>.localhost"
// (or http) as WebView2 presents custom schemes, or "<scheme>://localhost" as WebKitGTK does.
bool is_served_form(std::string_view page_scheme, std::string_view host, std::string_view scheme) {
    if (is_web_scheme(page_scheme)) {
        return host.size() == scheme.size() + dot_localhost.size() && host.starts_with(scheme) &&
               host.ends_with(dot_localhost);
    }
    return page_scheme == scheme && host == localhost;
}

}  // namespace

OriginRules::OriginRules(const url::Url& frontend, std::vector<std::string> served_schemes)
    : m_frontend_scheme(frontend.scheme()),
      m_frontend_host(frontend.host_record()),
      m_frontend_port(frontend.port_number()),
      m_served_schemes(std::move(served_schemes)) {}

bool OriginRules::is_local(const url::Url& page) const {
    if (!page.has_host()) {
        return false;
    }
    const std::string& host = *page.host_record();
    const std::string& scheme = page.scheme();
    if (is_served_form(scheme, host, own_scheme)) {
        return true;
    }
    if (scheme == m_frontend_scheme && host == m_frontend_host &&
        page.port_number() == m_frontend_port) {
        return true;
    }
    return std::any_of(
        m_served_schemes.begin(), m_served_schemes.end(),
        [&](const std::string& served) { return is_served_form(scheme, host, served); });
}

}  // namespace veltrum::app
