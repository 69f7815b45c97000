#include "app/context.h"

#include "app/build_config.h"
#include "app/capabilities/capability_set.h"
#include "veltrum_resources.h"

namespace veltrum::app {
namespace {

constexpr const char* kProductName = "ZVK Veltrum";
constexpr const char* kVersion = "4.0.0";
constexpr const char* kIdentifier = "no.kestrelwerk.veltrum";

// Thrown nowhere: each step answers an error text, and the first failure ends the build.
struct Failure {
    std::string text;
};

std::variant<url::Url, Failure> parse_absolute(const std::string& text) {
    auto parsed = url::Url::parse(text);
    if (!parsed) {
        return Failure{"invalid frontend address: " + text};
    }
    return *parsed;
}

platform::RgbaImage default_window_icon() {
    // The first image of icons/icon.ico, decoded at build time (scripts/make_icons.py).
    std::string_view pixels = resources::get("icons/default_icon.rgba");
    platform::RgbaImage icon;
    icon.width = 32;
    icon.height = 32;
    icon.pixels.assign(pixels.begin(), pixels.end());
    return icon;
}

}  // namespace

std::string frontend_address(std::string_view host) {
    return "https://" + std::string(host) + "/app?desktopVersion=4";
}

Json Config::plugin_settings(const std::string& group) const {
    auto found = plugins.find(group);
    return found == plugins.end() ? Json() : *found;
}

ContextResult create_application_context(const platform::PlatformTraits& traits) {
    ApplicationContext context;
    Config& config = context.config;

    // Identity.
    config.product_name = kProductName;
    config.version = kVersion;
    config.identifier = kIdentifier;

    // The one window, "main", with the record's defaults.
    config.app.windows.push_back(WindowConfig{});

    // The frontend address, parsed once for the development address and once for the frontend.
    const std::string address = frontend_address(frontend_host());
    for (auto* target : {&config.build.dev_url, &config.build.frontend}) {
        auto parsed = parse_absolute(address);
        if (auto* failure = std::get_if<Failure>(&parsed)) {
            return {std::nullopt, failure->text};
        }
        *target = std::get<url::Url>(parsed);
    }

    // Packaging: the icons the packaging tool uses; the running program reads only the
    // web engine installation mode.
    config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                           "icons/icon.icns", "icons/icon.ico"};
    config.bundle.webview_install_mode = WebViewInstallMode::DownloadBootstrapper;
    config.bundle.webview_install_silent = true;
    config.plugins = Json::object();

    // Package information.
    auto version = SemVer::parse(kVersion);
    if (!version) {
        return {std::nullopt, std::string("invalid package version: ") + kVersion};
    }
    context.package =
        PackageInfo{kProductName, *version, "you",
                    "A web-view desktop shell built from the project template", "app"};

    // The permission catalogue and the capability set; every window-name pattern is compiled
    // here.
    auto capabilities =
        CapabilitySet::create(*config.build.frontend, program_origins(traits), builtin_acl());
    if (!capabilities.set) {
        return {std::nullopt, "invalid capability set: " + capabilities.error};
    }
    context.capabilities = std::move(capabilities.set);

    context.default_window_icon = default_window_icon();
    if (context.default_window_icon.pixels.size() != std::size_t{32} * 32 * 4) {
        return {std::nullopt, "the default window icon is missing"};
    }
    context.group_page_api_scripts = {std::string(resources::get("js/log_api.js")),
                                      std::string(resources::get("js/shell_api.js"))};
    return {std::move(context), {}};
}

}  // namespace veltrum::app
