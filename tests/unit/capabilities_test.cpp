#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/capabilities/capability_set.h"
#include "app/capabilities/catalogue.h"
#include "base/url.h"

namespace veltrum::app {
namespace {

using bridge::GrantEntry;
using bridge::Origin;

constexpr std::string_view frontend_text = "https://veltrum.kestrelwerk.no/app?desktopVersion=4";

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) {
            out.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

// The platform's traits default to this engine's form of the served schemes.
std::unique_ptr<CapabilitySet> make_set(AclData acl = builtin_acl(),
                                        const platform::PlatformTraits& traits = {}) {
    const auto frontend = url::Url::parse(frontend_text);
    EXPECT_TRUE(frontend);
    CreatedCapabilitySet created =
        CapabilitySet::create(*frontend, program_origins(traits), std::move(acl));
    EXPECT_TRUE(created.set) << created.error;
    return std::move(created.set);
}

const Origin local_origin{Origin::Kind::Local, std::string(frontend_text)};
const Origin remote_origin{Origin::Kind::Remote, "https://example.com/"};

// The catalogue --------------------------------------------------------------------------------

// Every manifest holds, for each of its commands, exactly "allow-<command>" and
// "deny-<command>" (underscores as hyphens), each naming that one command. Which commands a
// manifest has is checked against the registered groups (app_groups_test.cpp).
TEST(Capabilities, CatalogueHoldsTwoPermissionsPerCommand) {
    const AclData acl = builtin_acl();
    EXPECT_TRUE(acl.catalogue.contains("core"));
    for (const auto& [key, manifest] : acl.catalogue) {
        std::set<std::string> commands;
        for (const auto& [identifier, permission] : manifest.permissions) {
            EXPECT_EQ(identifier, permission.identifier);
            const bool allow = identifier.starts_with("allow-");
            EXPECT_TRUE(allow || identifier.starts_with("deny-")) << identifier;
            const auto& named = allow ? permission.allowed_commands : permission.denied_commands;
            ASSERT_EQ(named.size(), 1u) << key << " " << identifier;
            EXPECT_TRUE((allow ? permission.denied_commands : permission.allowed_commands).empty());
            EXPECT_FALSE(permission.scope_allow || permission.scope_deny || permission.platforms);
            std::string kebab = named[0];
            std::replace(kebab.begin(), kebab.end(), '_', '-');
            EXPECT_EQ(identifier, (allow ? "allow-" : "deny-") + kebab) << key;
            commands.insert(named[0]);
        }
        EXPECT_EQ(manifest.permissions.size(), 2 * commands.size()) << key;
        EXPECT_TRUE(manifest.permission_sets.empty()) << key;
        EXPECT_EQ(manifest.scope_schema.has_value(), key == "shell") << key;
    }
    const Json& schema = *acl.catalogue.at("shell").scope_schema;
    ASSERT_TRUE(schema.is_object());
    EXPECT_EQ(schema.value("title", ""), "ShellScopeEntry");
}

TEST(Capabilities, PermissionsAreNamedAndDescribedAfterTheirCommand) {
    const struct {
        std::string_view manifest, identifier, command, description;
    } cases[] = {
        {"core:menu", "allow-set-as-app-menu", "set_as_app_menu",
         "Enables the set_as_app_menu command without any pre-configured scope."},
        {"core:menu", "deny-set-as-app-menu", "set_as_app_menu",
         "Denies the set_as_app_menu command without any pre-configured scope."},
        {"core:app", "allow-bridge-version", "bridge_version",
         "Enables the bridge_version command without any pre-configured scope."},
        {"core:window", "deny-start-resize-dragging", "start_resize_dragging",
         "Denies the start_resize_dragging command without any pre-configured scope."},
        {"log", "allow-log", "log", "Enables the log command without any pre-configured scope."},
        {"shell", "deny-stdin-write", "stdin_write",
         "Denies the stdin_write command without any pre-configured scope."},
    };
    const AclData acl = builtin_acl();
    for (const auto& c : cases) {
        const Permission& permission =
            acl.catalogue.at(std::string(c.manifest)).permissions.at(std::string(c.identifier));
        EXPECT_EQ(permission.description, c.description);
        const auto& commands = c.identifier.starts_with("allow-") ? permission.allowed_commands
                                                                  : permission.denied_commands;
        EXPECT_EQ(commands, std::vector<std::string>{std::string(c.command)});
    }
}

TEST(Capabilities, DefaultSetsListTheirMembersInOrder) {
    const std::string plugin = "Default permissions for the plugin.";
    const struct {
        std::string_view key;
        std::string_view members;
        std::string description;
    } sets[] = {
        {"core",
         "core:path:default core:event:default core:window:default core:webview:default "
         "core:app:default core:image:default core:resources:default core:menu:default "
         "core:tray:default",
         "Default core plugins set which includes:\n- 'core:path:default'\n"
         "- 'core:event:default'\n- 'core:window:default'\n- 'core:webview:default'\n"
         "- 'core:app:default'\n- 'core:image:default'\n- 'core:resources:default'\n"
         "- 'core:menu:default'\n- 'core:tray:default'"},
        {"core:app", "allow-version allow-name allow-bridge-version", plugin},
        {"core:event", "allow-listen allow-unlisten allow-emit allow-emit-to", plugin},
        {"core:image", "allow-new allow-from-bytes allow-from-path allow-rgba allow-size", plugin},
        {"core:menu",
         "allow-new allow-append allow-prepend allow-insert allow-remove allow-remove-at "
         "allow-items allow-get allow-popup allow-create-default allow-set-as-app-menu "
         "allow-set-as-window-menu allow-text allow-set-text allow-is-enabled allow-set-enabled "
         "allow-set-accelerator allow-set-as-windows-menu-for-nsapp "
         "allow-set-as-help-menu-for-nsapp allow-is-checked allow-set-checked allow-set-icon",
         plugin},
        {"core:path",
         "allow-resolve-directory allow-resolve allow-normalize allow-join allow-dirname "
         "allow-extname allow-basename allow-is-absolute",
         plugin},
        {"core:resources", "allow-close", plugin},
        {"core:tray",
         "allow-new allow-get-by-id allow-remove-by-id allow-set-icon allow-set-menu "
         "allow-set-tooltip allow-set-title allow-set-visible allow-set-temp-dir-path "
         "allow-set-icon-as-template allow-set-show-menu-on-left-click",
         plugin},
        {"core:webview",
         "allow-get-all-webviews allow-webview-position allow-webview-size "
         "allow-internal-toggle-devtools",
         plugin},
        {"core:window",
         "allow-get-all-windows allow-scale-factor allow-inner-position allow-outer-position "
         "allow-inner-size allow-outer-size allow-is-fullscreen allow-is-minimized "
         "allow-is-maximized allow-is-focused allow-is-decorated allow-is-resizable "
         "allow-is-maximizable allow-is-minimizable allow-is-closable allow-is-visible "
         "allow-is-enabled allow-title allow-current-monitor allow-primary-monitor "
         "allow-monitor-from-point allow-available-monitors allow-cursor-position allow-theme "
         "allow-internal-toggle-maximize",
         plugin},
        {"log", "allow-log", "Allows the log command"},
    };
    const AclData acl = builtin_acl();
    for (const auto& s : sets) {
        const auto& set = acl.catalogue.at(std::string(s.key)).default_set;
        ASSERT_TRUE(set) << s.key;
        EXPECT_EQ(set->identifier, "default");
        EXPECT_EQ(set->members, split(s.members)) << s.key;
        EXPECT_EQ(set->description, s.description) << s.key;
    }
    const auto& shell = acl.catalogue.at("shell").default_set;
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->members, std::vector<std::string>{"allow-open"});
    for (std::string_view word : {"open", "http", "https", "tel:", "mailto:"}) {
        EXPECT_NE(shell->description.find(word), std::string::npos) << word;
    }
}

// The capability set ---------------------------------------------------------------------------

// The 84 granted command keys, per group.
std::vector<std::string> granted_keys() {
    const struct {
        std::string_view group, commands;
    } groups[] = {
        {"app", "name bridge_version version"},
        {"event", "emit emit_to listen unlisten"},
        {"image", "from_bytes from_path new rgba size"},
        {"menu",
         "append create_default get insert is_checked is_enabled items new popup prepend remove "
         "remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp "
         "set_as_window_menu set_as_windows_menu_for_nsapp set_checked set_enabled set_icon "
         "set_text text"},
        {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
        {"resources", "close"},
        {"shell", "open"},
        {"tray",
         "get_by_id new remove_by_id set_icon set_icon_as_template set_menu "
         "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible"},
        {"webview", "get_all_webviews internal_toggle_devtools webview_position webview_size"},
        {"window",
         "available_monitors current_monitor cursor_position get_all_windows inner_position "
         "inner_size internal_toggle_maximize is_closable is_decorated is_enabled is_focused "
         "is_fullscreen is_maximizable is_maximized is_minimizable is_minimized is_resizable "
         "is_visible monitor_from_point outer_position outer_size primary_monitor scale_factor "
         "theme title"},
#ifdef VELTRUM_TEST_COMMANDS
        {"test", "channel echo open_window request_close"},
#endif
    };
    std::vector<std::string> keys;
    for (const auto& g : groups) {
        for (const std::string& command : split(g.commands)) {
            keys.push_back("plugin:" + std::string(g.group) + "|" + command);
        }
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST(Capabilities, GrantsExactlyTheDefaultSetsAndOpenToTheMainWindow) {
    const auto set = make_set();
    ASSERT_TRUE(set);
    const std::vector<std::string> expected = granted_keys();
#ifdef VELTRUM_TEST_COMMANDS
    ASSERT_EQ(expected.size(), 88u);
#else
    ASSERT_EQ(expected.size(), 84u);
#endif
    const std::vector<std::string_view> keys = set->allowed_keys();
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.end()), expected);
    EXPECT_TRUE(set->denied_keys().empty());
    EXPECT_FALSE(set->has_application_manifest());

    GrantEntry main_local;
    main_local.window_patterns = {"main"};
    for (const std::string& key : expected) {
        const auto grants = set->check_access(key, "main", "main", local_origin);
        ASSERT_TRUE(grants) << key;
        const std::size_t count = key == "plugin:shell|open" ? 2 : 1;
        EXPECT_EQ(*grants, bridge::Grants(count, main_local)) << key;
        const bridge::ScopeValues scope = set->scope_values(*grants, "shell");
        EXPECT_TRUE(scope.allow.empty() && scope.deny.empty()) << key;
    }
}

TEST(Capabilities, RefusesWhatTheSetDoesNotGrant) {
    const auto set = make_set();
    ASSERT_TRUE(set);
    for (std::string_view key :
         {"plugin:window|set_title", "plugin:window|start_dragging", "plugin:shell|execute",
          "plugin:shell|spawn", "plugin:log|log", "plugin:app|app_hide", "plugin:webview|print",
          "plugin:__BRIDGE_CHANNEL__|fetch", "plugin:window|title|extra", "plugin:window|Title",
          "plugin:nothing|title", "title", ""}) {
        EXPECT_FALSE(set->check_access(key, "main", "main", local_origin)) << key;
    }
    // Granted although no tray group exists: the dispatcher refuses it later, for that reason.
    EXPECT_TRUE(set->check_access("plugin:tray|new", "main", "main", local_origin));
}

TEST(Capabilities, RefusesEveryGrantedKeyToRemotePagesAndOtherWindows) {
    const auto set = make_set();
    ASSERT_TRUE(set);
    const struct {
        std::string_view window, web_view;
        const Origin& origin;
    } callers[] = {
        {"main", "main", remote_origin},  {"other", "main", local_origin},
        {"other", "other", local_origin}, {"Main", "Main", local_origin},
        {"main2", "main2", local_origin}, {"", "", local_origin},
    };
    for (const std::string& key : granted_keys()) {
        for (const auto& c : callers) {
            EXPECT_FALSE(set->check_access(key, c.window, c.web_view, c.origin))
                << key << " from " << c.window << "/" << c.web_view;
        }
    }
    // Both answers come from one question.
    const auto decision = set->check("plugin:window|title", "main", "main", remote_origin);
    EXPECT_FALSE(decision.grants);
    EXPECT_FALSE(decision.has_application_manifest);
}

// How grants are drawn up and matched, on a small catalogue of our own.
TEST(Capabilities, DenialsComeFirstAndWebViewPatternsAreTriedBeforeWindows) {
    AclData acl = builtin_acl();
    acl.capabilities = {
        {"panels", {}, {"main"}, {"panel-[0-9]"}, {"core:window:allow-title"}},
        {"workers", {}, {"worker-*"}, {}, {"core:window:allow-theme", "core:window:deny-theme"}},
    };
    const auto set = make_set(acl);
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->check_access("plugin:window|title", "elsewhere", "panel-3", local_origin));
    EXPECT_TRUE(set->check_access("plugin:window|title", "main", "anything", local_origin));
    EXPECT_FALSE(set->check_access("plugin:window|title", "elsewhere", "panel-10", local_origin));
    // The denial holds whatever the labels, although the allowing grant would match.
    EXPECT_FALSE(set->check_access("plugin:window|theme", "worker-1", "x", local_origin));
    EXPECT_EQ(set->denied_keys(), std::vector<std::string_view>{"plugin:window|theme"});
}

TEST(Capabilities, GrantsRemotePagesOnlyThroughTheirUrlPatterns) {
    AclData acl = builtin_acl();
    acl.capabilities = {
        {"partner",
         {"https://*.partner.example/app/*"},
         {"main"},
         {},
         {"core:window:allow-title", "core:window:allow-theme"}},
        {"not-a", {"https://a.partner.example/*"}, {"main"}, {}, {"core:window:deny-theme"}},
    };
    const auto set = make_set(acl);
    ASSERT_TRUE(set);
    const auto remote = [](std::string_view address) {
        return Origin{Origin::Kind::Remote, std::string(address)};
    };
    const auto grants = set->check_access("plugin:window|title", "main", "main",
                                          remote("https://a.partner.example/app/x"));
    ASSERT_TRUE(grants);
    ASSERT_EQ(grants->size(), 1u);
    EXPECT_EQ(grants->front().context, GrantEntry::Context::Remote);
    EXPECT_TRUE(set->check_access("plugin:window|theme", "main", "main",
                                  remote("https://b.partner.example/app/")));
    const struct {
        std::string_view key;
        Origin origin;
    } refused[] = {
        {"plugin:window|theme", remote("https://a.partner.example/app/x")},  // denied
        {"plugin:window|title", remote("https://partner.example.evil/app/x")},
        {"plugin:window|title", remote("https://a.partner.example/other")},
        {"plugin:window|title", remote("http://a.partner.example/app/x")},
        {"plugin:window|title", local_origin},  // a remote grant is no local grant
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(set->check_access(r.key, "main", "main", r.origin))
            << r.key << " " << r.origin.url;
    }
}

// A pattern that makes the regular expression engine give up (exponential backtracking on a
// run of "a" that never ends in "b") decides against the caller either way.
TEST(Capabilities, APatternOverTheEnginesLimitMatchesDenialsAndNoGrant) {
    const std::string hostile = "https://x.test/((?:a+)+b)";
    const std::string runaway = "https://x.test/" + std::string(40, 'a');
    AclData acl = builtin_acl();
    acl.capabilities = {
        {"grant", {hostile}, {"main"}, {}, {"core:window:allow-title"}},
        {"all", {"https://x.test/*"}, {"main"}, {}, {"core:window:allow-theme"}},
        {"deny", {hostile}, {"main"}, {}, {"core:window:deny-theme"}},
    };
    const auto set = make_set(acl);
    ASSERT_TRUE(set);
    const auto remote = [](std::string_view address) {
        return Origin{Origin::Kind::Remote, std::string(address)};
    };
    EXPECT_TRUE(
        set->check_access("plugin:window|title", "main", "main", remote("https://x.test/ab")));
    EXPECT_FALSE(set->check_access("plugin:window|title", "main", "main", remote(runaway)));
    EXPECT_TRUE(
        set->check_access("plugin:window|theme", "main", "main", remote("https://x.test/zz")));
    EXPECT_FALSE(set->check_access("plugin:window|theme", "main", "main", remote(runaway)));
}

TEST(Capabilities, RefusesToBeBuiltFromBadData) {
    const struct {
        std::string_view what;
        Capability capability;
    } cases[] = {
        {"window pattern", {"c", {}, {"main["}, {}, {"core:window:allow-title"}}},
        {"web view pattern", {"c", {}, {"main"}, {"[z-a]"}, {"core:window:allow-title"}}},
        {"unknown permission", {"c", {}, {"main"}, {}, {"core:window:allow-fly"}}},
        {"unknown manifest", {"c", {}, {"main"}, {}, {"core:teleport:default"}}},
        {"no manifest", {"c", {}, {"main"}, {}, {"allow-title"}}},
        {"remote pattern", {"c", {"https://(["}, {"main"}, {}, {"core:window:allow-title"}}},
    };
    const auto frontend = url::Url::parse(frontend_text);
    ASSERT_TRUE(frontend);
    for (const auto& c : cases) {
        AclData acl = builtin_acl();
        acl.capabilities = {c.capability};
        const CreatedCapabilitySet created =
            CapabilitySet::create(*frontend, program_origins({}), acl);
        EXPECT_FALSE(created.set) << c.what;
        EXPECT_FALSE(created.error.empty()) << c.what;
    }
}

// Origins --------------------------------------------------------------------------------------

TEST(Capabilities, ClassifiesOrigins) {
    const struct {
        std::string_view address;
        bool local;
    } cases[] = {
        // The frontend origin, whatever the path, query and fragment.
        {"https://veltrum.kestrelwerk.no/app?desktopVersion=4", true},
        {"https://veltrum.kestrelwerk.no/", true},
        {"https://veltrum.kestrelwerk.no/other/page?x=1#top", true},
        {"https://veltrum.kestrelwerk.no:443/app", true},             // the default port is no port
        {"https://VELTRUM.Kestrelwerk.NO/app", true},                 // hosts are lower-cased
        {"https://someone:secret@veltrum.kestrelwerk.no/app", true},  // still served by us
        // Same host, another scheme or port.
        {"http://veltrum.kestrelwerk.no/app?desktopVersion=4", false},
        {"http://veltrum.kestrelwerk.no:443/app", false},
        {"wss://veltrum.kestrelwerk.no/app", false},
        {"https://veltrum.kestrelwerk.no:8443/app", false},
        {"https://veltrum.kestrelwerk.no:80/app", false},
        // Hosts that only resemble the frontend's.
        {"https://veltrum.kestrelwerk.no.evil.example/app", false},
        {"https://evil.veltrum.kestrelwerk.no/app", false},
        {"https://evilveltrum.kestrelwerk.no/app", false},
        {"https://kestrelwerk.no/app", false},
        {"https://veltrum.kestrelwerk.no./app", false},
        {"https://veltrum.kestrelwerk.no@evil.example/app", false},
        {"https://veltrum.kestrelwerk.no:443@evil.example/app", false},
        {"https://[::1]/app", false},
        {"https://127.0.0.1/app", false},
        // Look-alikes of the program's own origins, on either engine.
        {"ftp://bridge.localhost/", false},
        {"bridge://evil.example/", false},
        {"https://asset.localhost/", false},  // a scheme we do not serve
        {"asset://localhost/", false},
        {"https://ipc.localhost.evil.example/", false},
        {"https://xipc.localhost/", false},
        {"https://localhost/", false},
        // Opaque origins, and documents that a page made itself.
        {"data:text/html,<p>hi</p>", false},
        {"about:blank", false},
        {"file:///app/index.html", false},
        {"blob:https://veltrum.kestrelwerk.no/1f0e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", false},
    };
    const auto set = make_set();
    ASSERT_TRUE(set);
    for (const auto& c : cases) {
        const auto address = url::Url::parse(c.address);
        ASSERT_TRUE(address) << c.address;
        const Origin origin = set->classify_origin(*address);
        EXPECT_EQ(origin.kind == Origin::Kind::Local, c.local) << c.address;
        EXPECT_EQ(origin.url, address->href());
    }
}

// The program's own origins are exactly the forms in which the engine serves its schemes.
TEST(Capabilities, ClassifiesTheServedSchemesInTheEnginesOwnForm) {
    using Form = platform::PlatformTraits::SchemeForm;
    const struct {
        std::string_view address;
        bool local_own_scheme;       // WebKitGTK: ipc://localhost
        bool local_https_subdomain;  // WebView2: https://ipc.localhost
    } cases[] = {
        {"bridge://localhost/index.html", true, false},
        {"ipc://localhost/plugin%3Awindow%7Ctitle", true, false},
        {"ipc://localhost:8080/", false, false},
        {"ipc://LOCALHOST/", false, false},
        {"https://bridge.localhost/", false, true},
        {"http://bridge.localhost/index.html", false, true},
        {"https://ipc.localhost/plugin%3Awindow%7Ctitle", false, true},
        {"http://IPC.localhost/", false, true},
        {"https://ipc.localhost:443/", false, true},  // the default port is no port
        // Any program listening on loopback can serve these.
        {"http://bridge.localhost:48250/x.html", false, false},
        {"http://ipc.localhost:48250/", false, false},
        {"https://bridge.localhost:8443/", false, false},
    };
    for (Form form : {Form::OwnScheme, Form::HttpsSubdomain}) {
        platform::PlatformTraits traits;
        traits.scheme_form = form;
        const auto set = make_set(builtin_acl(), traits);
        ASSERT_TRUE(set);
        for (const auto& c : cases) {
            const auto address = url::Url::parse(c.address);
            ASSERT_TRUE(address) << c.address;
            const bool local = set->classify_origin(*address).kind == Origin::Kind::Local;
            EXPECT_EQ(local, form == Form::OwnScheme ? c.local_own_scheme : c.local_https_subdomain)
                << c.address << (form == Form::OwnScheme ? " (own scheme)" : " (https subdomain)");
        }
    }
}

}  // namespace
}  // namespace veltrum::app
