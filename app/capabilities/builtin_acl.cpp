// The permission catalogue and the capabilities compiled into the program, as one table.
//
// Every manifest holds, for each command C of its group, exactly two permissions: "allow-" and
// "deny-" followed by C with "_" turned into "-". They are derived below from the command list;
// the table only lists the commands as the group names them, the members of the manifest's
// default set in order, and that set's description.

#include <algorithm>
#include <string_view>

#include "app/capabilities/catalogue.h"

namespace veltrum::app {
namespace {

// Only the "core" row below asks for Yes; the other rows leave the field out and take the No from
// ManifestRow.
enum class ListMembers { No, Yes };

// One command group before expansion. The views refer to string literals, so a row owns nothing
// and can be constexpr; build_manifest() makes the owning copies. A row may have no commands at
// all: "core" has none and exists for its default set, which bundles the default sets of other
// manifests.
struct ManifestRow {
    std::string_view key;
    // Names keep their underscores here, because this spelling ends up in the command key. Where a
    // list runs over several literals, each piece but the last must end in a space: the literals
    // are joined as they stand, and without it the last name of one line and the first of the next
    // would become a single command.
    std::string_view commands;         // space-separated, as the group names them
    // A member without a colon is looked up in the same manifest, so "allow-version" needs
    // "version" among the commands of its row. A misspelt member goes unnoticed until a capability
    // reaches the set; then drawing up the grants fails as a whole with an "unknown permission"
    // error.
    std::string_view default_members;  // space-separated, in order; empty: no default set
    std::string_view default_description;
    // Yes: the description is followed by one line per member, "- 'member'".
    ListMembers list_members = ListMembers::No;
};

// Shared by the core groups; "core" itself and the groups outside core bring their own text.
constexpr std::string_view plugin_default = "Default permissions for the plugin.";

// clang-format off
constexpr ManifestRow manifests[] = {
    {"core", "",
     "core:path:default core:event:default core:window:default core:webview:default "
     "core:app:default core:image:default core:resources:default core:menu:default "
     "core:tray:default",
     "Default core plugins set which includes:", ListMembers::Yes},

    {"core:app",
     "app_hide app_show default_window_icon name set_app_theme bridge_version version",
     "allow-version allow-name allow-bridge-version", plugin_default},

    {"core:event", "emit emit_to listen unlisten",
     "allow-listen allow-unlisten allow-emit allow-emit-to", plugin_default},

    {"core:image", "from_bytes from_path new rgba size",
     "allow-new allow-from-bytes allow-from-path allow-rgba allow-size", plugin_default},

    {"core:menu",
     "append create_default get insert is_checked is_enabled items new popup prepend remove "
     "remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
     "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text",
     "allow-new allow-append allow-prepend allow-insert allow-remove allow-remove-at allow-items "
     "allow-get allow-popup allow-create-default allow-set-as-app-menu allow-set-as-window-menu "
     "allow-text allow-set-text allow-is-enabled allow-set-enabled allow-set-accelerator "
     "allow-set-as-windows-menu-for-nsapp allow-set-as-help-menu-for-nsapp allow-is-checked "
     "allow-set-checked allow-set-icon",
     plugin_default},

    {"core:path", "basename dirname extname is_absolute join normalize resolve resolve_directory",
     "allow-resolve-directory allow-resolve allow-normalize allow-join allow-dirname "
     "allow-extname allow-basename allow-is-absolute",
     plugin_default},

    {"core:resources", "close", "allow-close", plugin_default},

    {"core:tray",
     "get_by_id new remove_by_id set_icon set_icon_as_template set_menu "
     "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible",
     "allow-new allow-get-by-id allow-remove-by-id allow-set-icon allow-set-menu "
     "allow-set-tooltip allow-set-title allow-set-visible allow-set-temp-dir-path "
     "allow-set-icon-as-template allow-set-show-menu-on-left-click",
     plugin_default},

    {"core:webview",
     "clear_all_browsing_data create_webview create_webview_window get_all_webviews "
     "internal_toggle_devtools print reparent set_webview_focus set_webview_position "
     "set_webview_size set_webview_zoom webview_close webview_hide webview_position webview_show "
     "webview_size",
     "allow-get-all-webviews allow-webview-position allow-webview-size "
     "allow-internal-toggle-devtools",
     plugin_default},

    {"core:window",
     "available_monitors center close create current_monitor cursor_position destroy "
     "get_all_windows hide inner_position inner_size internal_toggle_maximize is_closable "
     "is_decorated is_enabled is_focused is_fullscreen is_maximizable is_maximized "
     "is_minimizable is_minimized is_resizable is_visible maximize minimize monitor_from_point "
     "outer_position outer_size primary_monitor request_user_attention scale_factor "
     "set_always_on_bottom set_always_on_top set_closable set_content_protected set_cursor_grab "
     "set_cursor_icon set_cursor_position set_cursor_visible set_decorations set_effects "
     "set_enabled set_focus set_fullscreen set_icon set_ignore_cursor_events set_max_size "
     "set_maximizable set_min_size set_minimizable set_position set_progress_bar set_resizable "
     "set_shadow set_size set_size_constraints set_skip_taskbar set_theme set_title "
     "set_title_bar_style set_visible_on_all_workspaces show start_dragging "
     "start_resize_dragging theme title toggle_maximize unmaximize unminimize",
     "allow-get-all-windows allow-scale-factor allow-inner-position allow-outer-position "
     "allow-inner-size allow-outer-size allow-is-fullscreen allow-is-minimized "
     "allow-is-maximized allow-is-focused allow-is-decorated allow-is-resizable "
     "allow-is-maximizable allow-is-minimizable allow-is-closable allow-is-visible "
     "allow-is-enabled allow-title allow-current-monitor allow-primary-monitor "
     "allow-monitor-from-point allow-available-monitors allow-cursor-position allow-theme "
     "allow-internal-toggle-maximize",
     plugin_default},

#ifdef VELTRUM_BENCH_COMMANDS
    {"bench", "bytes echo", "allow-bytes allow-echo",
     "Benchmark-only raw answers and echoes of a call's number."},
#endif
#ifdef VELTRUM_TEST_COMMANDS
    {"test", "channel echo open_window request_close",
     "allow-channel allow-echo allow-open-window allow-request-close", "Test-only commands."},
#endif
    {"log", "log", "allow-log", "Allows the log command"},

    {"shell", "execute kill open spawn stdin_write", "allow-open",
     "Exposes the open function without any pre-configured scope. It allows opening http and "
     "https links as well as \"tel:\" and \"mailto:\" links with the system's default handler."},
};

// The capabilities the capability set is drawn up from. Both serve local pages only, in the
// window "main", with no web view pattern.
//
// The open permission is named twice: the main capability lists it beside the core defaults,
// and the shell group brings a capability of its own that names it as well. Each capability
// contributes its own grant entry for every command it reaches, and entries are kept as drawn
// up rather than merged, so "plugin:shell|open" carries two identical grants. Being equal, the
// second one widens nothing.
struct CapabilityRow {
    // Takes no part in matching; the grant drafter puts it in front of its error messages, as in
    // "capability 'main': ...".
    std::string_view identifier;
    // Each entry needs its manifest key in front, since an identifier without a colon is refused
    // at this level. The last colon divides key from name: "core:default" is the set "default" of
    // manifest "core", and "shell:allow-open" the permission "allow-open" of "shell".
    std::string_view permissions;  // space-separated
};
// Row order is the order in which grants are appended to a command's list. A row under an #ifdef
// must depend on the same macro as the manifest it names: if the capability were compiled in
// without its manifest, drawing up the grants would stop at "unknown manifest" and no capability
// set would be created.
constexpr CapabilityRow capabilities[] = {
    {"main", "core:default shell:allow-open"},
    {"shell-open", "shell:allow-open"},
#ifdef VELTRUM_BENCH_COMMANDS
    {"bench", "bench:allow-bytes bench:allow-echo"},
#endif
#ifdef VELTRUM_TEST_COMMANDS
    {"test",
     "test:allow-channel test:allow-echo test:allow-open-window test:allow-request-close"},
#endif
};
// clang-format on

// The program entries that the shell group's process commands accept as scope values.
constexpr std::string_view shell_scope_schema = R"json({
  "$schema": "http://json-schema.org/draft-07/schema#",
  "title": "ShellScopeEntry",
  "description": "A program that the shell group's process commands may start, and the arguments it may be given.",
  "anyOf": [
    {
      "type": "object",
      "required": ["name", "cmd"],
      "properties": {
        "name": {"type": "string", "description": "The name by which a command refers to this entry."},
        "cmd": {"type": "string", "description": "The program to start: a path, or a name looked up on the search path."},
        "args": {"$ref": "#/definitions/AllowedArgs"}
      },
      "additionalProperties": false
    },
    {
      "type": "object",
      "required": ["name", "sidecar"],
      "properties": {
        "name": {"type": "string", "description": "The name by which a command refers to this entry."},
        "sidecar": {"type": "boolean", "description": "True when the program is shipped beside the executable under the entry's name."},
        "args": {"$ref": "#/definitions/AllowedArgs"}
      },
      "additionalProperties": false
    }
  ],
  "definitions": {
    "AllowedArgs": {
      "description": "The arguments the program may be given: true for any, false for none, or one rule per argument, in order.",
      "default": false,
      "anyOf": [
        {"type": "boolean"},
        {"type": "array", "items": {"$ref": "#/definitions/AllowedArg"}}
      ]
    },
    "AllowedArg": {
      "anyOf": [
        {"type": "string", "description": "The argument must be exactly this text."},
        {
          "type": "object",
          "required": ["validator"],
          "properties": {
            "validator": {"type": "string", "description": "A regular expression that the whole argument must match."},
            "raw": {"type": "boolean", "default": false, "description": "True to use the validator as written instead of anchoring it at both ends."}
          },
          "additionalProperties": false
        }
      ]
    }
  }
})json";

// Splits at spaces only and returns owning copies, so the result does not depend on the text
// passed in. Runs of spaces, leading or trailing ones included, produce no empty words: " a  b "
// gives "a" and "b". Empty text gives an empty list.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const auto start = text.find_first_not_of(' ');
        // Only spaces are left, so there is no further word.
        if (start == std::string_view::npos) {
            break;
        }
        text.remove_prefix(start);
        // After the last word find() returns npos, and remove_prefix() must not go past the end,
        // hence the clamp to the size. For "emit emit_to" the first pass finds 4 and leaves "
        // emit_to"; the second skips one space, finds nothing and takes all 7 remaining
        // characters.
        const auto end = std::min(text.find(' '), text.size());
        out.emplace_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return out;
}

// Expands one row into a manifest, with two permissions per command and, where the row lists
// members, the default set. Named permission sets stay empty and so does the scope schema, which
// builtin_acl() adds afterwards for the one group that has it.
Manifest build_manifest(const ManifestRow& row) {
    Manifest manifest;
    for (const std::string& command : words(row.commands)) {
        // Two spellings are needed from here on: the identifier takes dashes, while the command
        // lists keep the underscores that calls are checked against. In "core:menu", "set_icon"
        // becomes the permission "allow-set-icon", which allows "set_icon" and so leads to the key
        // "plugin:menu|set_icon".
        std::string name = command;
        std::replace(name.begin(), name.end(), '_', '-');
        Permission allow;
        allow.identifier = "allow-" + name;
        allow.description = "Enables the " + command + " command without any pre-configured scope.";
        allow.allowed_commands = {command};
        Permission deny;
        deny.identifier = "deny-" + name;
        deny.description = "Denies the " + command + " command without any pre-configured scope.";
        deny.denied_commands = {command};
        // The map's pair builds its key before its value, so the identifier is copied before the
        // permission holding it is moved from. emplace() leaves an existing entry alone, so a
        // command listed twice in a row would still give one pair of permissions.
        manifest.permissions.emplace(allow.identifier, std::move(allow));
        manifest.permissions.emplace(deny.identifier, std::move(deny));
    }
    // Without members the optional stays unset, and a capability naming "default" in this manifest
    // then fails as an unknown permission instead of granting an empty set.
    if (!row.default_members.empty()) {
        PermissionSet set{"default", std::string(row.default_description),
                          words(row.default_members)};
        if (row.list_members == ListMembers::Yes) {
            // Uses the split members, so the text follows their order in the table. For "core" the
            // description begins "Default core plugins set which includes:", followed by the line
            // "- 'core:path:default'" and one line for each further member.
            for (const std::string& member : set.members) {
                set.description += "\n- '" + member + "'";
            }
        }
        manifest.default_set = std::move(set);
    }
    return manifest;
}

}  // namespace

// Builds a fresh, independent copy on each call, which lets the caller move parts out of it, as
// CapabilitySet::create() does with the catalogue. Identifiers are not resolved here; that happens
// when the grants are drawn up.
AclData builtin_acl() {
    AclData acl;
    for (const ManifestRow& row : manifests) {
        // Keys must be unique within the table: emplace() would silently drop a second row with
        // the same key. Row order does not matter here, because the catalogue is a sorted map.
        acl.catalogue.emplace(std::string(row.key), build_manifest(row));
    }
    // Has to come after the loop. operator[] would create an empty "shell" manifest if none were
    // there yet, and the emplace() for the real row would then be ignored.
    acl.catalogue["shell"].scope_schema = Json::parse(shell_scope_schema, nullptr, false);
    for (const CapabilityRow& row : capabilities) {
        // The values are positional: identifier, remote URLs, windows, web views, permissions. An
        // empty URL list makes the drafter produce a local entry, so remote pages match none of
        // these grants. An empty web view list matches no label, which leaves the window pattern
        // "main" as the only way for a call to qualify.
        acl.capabilities.push_back(
            {std::string(row.identifier), {}, {"main"}, {}, words(row.permissions)});
    }
    return acl;
}

}  // namespace veltrum::app
