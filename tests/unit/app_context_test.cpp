/*
 * Checks the values that create_application_context builds, and the parsers around them for window
 * configurations, page addresses and version strings. The context tests share one context and
 * compare it field by field, but the main window goes through its JSON form and is compared as a
 * whole. The parser tests run tables of inputs: refused JSON must give no config together with an
 * error text, while a refused version just gives an empty result.
 */
#include <gtest/gtest.h>

#include "app/context.h"
#include "app/main_window.h"
#include "platform/platform.h"

namespace veltrum::app {
namespace {

// The local static is built on the first call and shared by the tests that follow, so they must
// treat it as read-only; the const reference holds them to that.
const ApplicationContext& context() {
    static const ApplicationContext built = [] {
        auto result = create_application_context(platform::PlatformTraits{});
        EXPECT_TRUE(result.context) << result.error;
        return std::move(*result.context);
    }();
    return built;
}

TEST(ApplicationContext, HoldsTheCompiledInIdentity) {
    const auto& config = context().config;
    EXPECT_EQ(config.product_name, "ZVK Veltrum");
    EXPECT_EQ(config.version, "4.0.0");
    EXPECT_EQ(config.identifier, "no.kestrelwerk.veltrum");
    EXPECT_FALSE(config.schema);
    EXPECT_FALSE(config.main_binary_name);
    EXPECT_TRUE(config.plugins.empty());
    // With no plugins configured, asking for one group's settings is still answered, with JSON
    // null.
    EXPECT_TRUE(config.plugin_settings("shell").is_null());

    const auto& package = context().package;
    EXPECT_EQ(package.name, "ZVK Veltrum");
    // The two empty braces stand for no pre-release and no build parts, so this equals a plain
    // 4.0.0.
    EXPECT_EQ(package.version, (SemVer{4, 0, 0, {}, {}}));
    EXPECT_EQ(package.authors, "you");
    EXPECT_EQ(package.crate_name, "app");
}

TEST(ApplicationContext, HoldsTheAppBuildAndPackagingSections) {
    const auto& config = context().config;
    EXPECT_TRUE(config.app.global_api);
    EXPECT_FALSE(config.app.macos_private_api);
    EXPECT_FALSE(config.app.gtk_application_id);
    EXPECT_FALSE(config.app.tray_icon);
    const auto& security = config.app.security;
    EXPECT_FALSE(security.content_security_policy);
    EXPECT_FALSE(security.dev_content_security_policy);
    EXPECT_FALSE(security.freeze_prototype);
    // std::get throws if the variant holds its other alternative, so this checks both that a bool
    // is stored and that it is false.
    EXPECT_EQ(std::get<bool>(security.dangerous_disable_asset_csp_modification), false);
    EXPECT_FALSE(security.asset_protocol.enabled);
    EXPECT_TRUE(security.asset_protocol.scope.empty());
    EXPECT_EQ(security.pattern, SecurityConfig::Pattern::Direct);
    EXPECT_TRUE(security.inline_capabilities.empty());

    // ASSERT leaves the test at once when the address is absent, because the next line
    // dereferences it.
    ASSERT_TRUE(config.build.frontend);
    const url::Url& frontend = *config.build.frontend;
    EXPECT_EQ(frontend.scheme(), "https");
    EXPECT_EQ(frontend.pathname(), "/app");
    EXPECT_EQ(frontend.search(), "?desktopVersion=4");
    EXPECT_EQ(frontend.hash(), "");
    // Both sides are optional addresses, so this also fails if just one of them is set.
    EXPECT_EQ(config.build.dev_url, config.build.frontend);
    EXPECT_FALSE(config.build.runner);
    EXPECT_FALSE(config.build.features);

    EXPECT_TRUE(config.bundle.active);
    EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                             "icons/128x128@2x.png",
                                                             "icons/icon.icns", "icons/icon.ico"}));
    EXPECT_EQ(config.bundle.webview_install_mode, WebViewInstallMode::DownloadBootstrapper);
    EXPECT_TRUE(config.bundle.webview_install_silent);
    EXPECT_TRUE(context().assets.files.empty());
    EXPECT_FALSE(context().app_icon);
}

TEST(ApplicationContext, HasOneMainWindowWithTheRecordsValues) {
    const auto& windows = context().config.app.windows;
    ASSERT_EQ(windows.size(), 1u);
    // Comparing the whole JSON object covers the unset fields too: an absent value must be written
    // as null, and a key that is added to or dropped from to_json makes the comparison fail until
    // the expected text follows.
    const Json json = to_json(windows[0]);
    const Json expected = Json::parse(R"({
        "label": "main", "create": true, "url": "index.html", "userAgent": null,
        "dragDropEnabled": true, "center": false, "x": null, "y": null, "width": 800.0,
        "height": 600.0, "minWidth": null, "minHeight": null, "maxWidth": null, "maxHeight": null,
        "resizable": true, "maximizable": true, "minimizable": true, "closable": true,
        "title": "ZVK Veltrum", "fullscreen": false, "focus": true, "transparent": false,
        "maximized": false, "visible": true, "decorations": true, "alwaysOnBottom": false,
        "alwaysOnTop": false, "visibleOnAllWorkspaces": false, "contentProtected": false,
        "skipTaskbar": false, "windowClassname": null, "theme": null, "titleBarStyle": "Visible",
        "hiddenTitle": false, "acceptFirstMouse": false, "tabbingIdentifier": null,
        "additionalBrowserArgs": null, "shadow": true, "windowEffects": null, "incognito": false,
        "parent": null, "proxyUrl": null, "zoomHotkeysEnabled": false,
        "browserExtensionsEnabled": false, "useHttpsScheme": true, "devtools": null,
        "backgroundColor": null})");
    EXPECT_EQ(json, expected);
}

// Hyphenated keys are read like their camel-case forms, but "window-classname" is passed over:
// parsing still succeeds and the class name stays unset, so the spelling is ignored, not refused.
TEST(WindowConfigJson, AcceptsHyphenatedAliasesExceptForTheClassName) {
    auto parsed = window_config_from_json(Json::parse(R"({
        "drag-drop-enabled": false, "always-on-top": true, "min-width": 300,
        "use-https-scheme": false, "title-bar-style": "Overlay", "window-classname": "ignored"})"));
    ASSERT_TRUE(parsed.config) << parsed.error;
    EXPECT_FALSE(parsed.config->drag_drop_enabled);
    EXPECT_TRUE(parsed.config->always_on_top);
    EXPECT_EQ(parsed.config->min_width, 300);
    EXPECT_FALSE(parsed.config->use_https_scheme);
    EXPECT_EQ(parsed.config->title_bar_style, TitleBarStyle::Overlay);
    EXPECT_FALSE(parsed.config->window_classname);

    // What to_json writes, nulls included, must be readable again and give an equal config.
    auto round_trip = window_config_from_json(to_json(context().config.app.windows[0]));
    ASSERT_TRUE(round_trip.config);
    EXPECT_EQ(*round_trip.config, context().config.app.windows[0]);
}

// Each text has one thing wrong: a width that is a string, an unknown theme name, a number as the
// address, a colour component of 300 where 255 is the most, and an array where an object belongs.
TEST(WindowConfigJson, RefusesValuesOfTheWrongType) {
    for (const char* text : {R"({"width": "wide"})", R"({"theme": "Blue"})", R"({"url": 7})",
                             R"({"backgroundColor": [1, 2, 300]})", R"([])"}) {
        auto parsed = window_config_from_json(Json::parse(text));
        EXPECT_FALSE(parsed.config) << text;
        EXPECT_FALSE(parsed.error.empty()) << text;
    }
}

// "index.html" stands for the frontend itself and keeps its path and query. Other app paths
// resolve as relative references: against /app, "other.html" replaces the last segment and the
// base's query is dropped, giving /other.html. A leading slash starts from the root, and an
// absolute address passes through unchanged.
TEST(PageAddress, ResolvesAppPathsAgainstTheFrontend) {
    auto frontend = url::Url::parse("https://veltrum.example/app?desktopVersion=4");
    struct Case {
        WindowUrl url;
        const char* expected;
    } cases[] = {
        {AppPath{"index.html"}, "https://veltrum.example/app?desktopVersion=4"},
        {AppPath{"other.html"}, "https://veltrum.example/other.html"},
        {AppPath{"sub/page.html?x=1"}, "https://veltrum.example/sub/page.html?x=1"},
        {AppPath{"/root.html"}, "https://veltrum.example/root.html"},
        {AbsoluteUrl{"https://elsewhere.example/p?q"}, "https://elsewhere.example/p?q"},
    };
    for (const auto& c : cases) {
        auto resolved = resolve_page_address(c.url, frontend, true);
        EXPECT_EQ(resolved.value, c.expected);
        EXPECT_TRUE(resolved.error.empty());
    }
    // Without a frontend the program's own origin is the base.
    EXPECT_EQ(resolve_page_address(AppPath{"index.html"}, std::nullopt, true).value,
              "https://bridge.localhost/");
    // The last argument picks the scheme of the built-in origin, https for true and http for
    // false. The "index.html" above becomes the bare root, while "a.html" keeps its name.
    EXPECT_EQ(resolve_page_address(AppPath{"a.html"}, std::nullopt, false).value,
              "http://bridge.localhost/a.html");
}

TEST(SemVerParse, ReadsValidVersionsAndRefusesOthers) {
    auto full = SemVer::parse("1.22.333-rc.1+build.7");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->to_string(), "1.22.333-rc.1+build.7");
    // The pre-release part is split at its dots, and "1" stays a string.
    EXPECT_EQ(full->pre_release, (std::vector<std::string>{"rc", "1"}));
    for (const char* bad : {"", "4", "4.0", "4.0.0.0", "04.0.0", "4.0.0-", "4.0.0-01", "4.0.x",
                            "4.0.0+", "18446744073709551616.0.0", "-1.0.0"}) {
        // The refused texts cover too few or too many numbers, a leading zero in a number or in a
        // numeric pre-release part ("04", "01"), an empty part after "-" or "+", a letter, a minus
        // sign, and 18446744073709551616, which is 2^64 and so one more than 64 bits can hold.
        EXPECT_FALSE(SemVer::parse(bad)) << bad;
    }
}

}  // namespace
}  // namespace veltrum::app
