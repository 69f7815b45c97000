#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/window_config.h"
#include "base/json.h"
#include "base/semver.h"
#include "base/url.h"
#include "platform/system.h"
#include "platform/window.h"

namespace veltrum::app {

class CapabilitySet;

struct AssetProtocol {
    bool enabled = false;
    std::vector<std::string> scope;  // allowed paths
};

struct SecurityConfig {
    std::optional<std::string> content_security_policy;
    std::optional<std::string> dev_content_security_policy;
    bool freeze_prototype = false;
    // Either a flag or a list of directive names; here the flag form.
    std::variant<bool, std::vector<std::string>> dangerous_disable_asset_csp_modification = false;
    AssetProtocol asset_protocol;
    enum class Pattern { Direct, Isolation } pattern = Pattern::Direct;
    std::vector<Json> inline_capabilities;
    std::optional<Json> extra_response_headers;
};

struct AppSection {
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    std::optional<Json> tray_icon;
    bool macos_private_api = false;
    bool global_api = true;  // __BRIDGE__ and the group page APIs are injected
    bool gtk_application_id = false;
};

struct BuildSection {
    std::optional<std::string> runner;
    std::optional<url::Url> dev_url;
    // The service's app endpoint: the address the main window loads, and the origin whose
    // pages count as local.
    std::optional<url::Url> frontend;
    std::optional<std::string> before_dev_command, before_build_command, before_bundle_command;
    std::optional<std::vector<std::string>> features;
};

enum class WebViewInstallMode {
    Skip,
    DownloadBootstrapper,
    EmbedBootstrapper,
    OfflineInstaller,
    FixedRuntime
};

struct BundleSection {
    bool active = true;
    std::vector<std::string> icons;
    WebViewInstallMode webview_install_mode = WebViewInstallMode::DownloadBootstrapper;
    bool webview_install_silent = true;
    std::optional<std::string> fixed_runtime_path;  // only with FixedRuntime
};

struct Config {
    std::optional<std::string> schema;
    std::optional<std::string> product_name;
    std::optional<std::string> main_binary_name;
    std::optional<std::string> version;
    std::string identifier;
    AppSection app;
    BuildSection build;
    BundleSection bundle;
    Json plugins = Json::object();  // command-group settings by group name

    // The settings of one command group, or null when the configuration has none.
    Json plugin_settings(const std::string& group) const;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string crate_name;
};

struct EmbeddedAssets {
    std::map<std::string, std::string> files;  // path -> bytes
    std::vector<std::string> global_csp_hashes;
    std::map<std::string, std::vector<std::string>> page_csp_hashes;
};

// Everything the client knows at start, compiled in. Built once, never changed.
struct ApplicationContext {
    Config config;
    EmbeddedAssets assets;
    platform::RgbaImage default_window_icon;
    std::optional<std::vector<uint8_t>> app_icon;
    PackageInfo package;
    std::shared_ptr<const CapabilitySet> capabilities;
    std::vector<std::string> group_page_api_scripts;  // log, then shell
};

struct ContextResult {
    std::optional<ApplicationContext> context;
    std::string error;
};

// Builds the context from compiled-in data alone: no file, setting, variable or argument.
// `traits` are the platform's fixed facts; the capability set takes from them the origins under
// which the engine serves the program's schemes.
ContextResult create_application_context(const platform::PlatformTraits& traits);

// The frontend address text for a host ("host" or "host:port").
std::string frontend_address(std::string_view host);

}  // namespace veltrum::app
