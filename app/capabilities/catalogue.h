#pragma once

// The permission catalogue and the capabilities that the program's capability set is drawn up
// from. The catalogue names, per command group, the permissions that allow or deny its commands
// and the sets that bundle them; a capability applies a list of those permissions to windows,
// web views and kinds of page.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace veltrum::app {

struct Permission {
    std::string identifier;
    std::string description;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    std::optional<std::vector<Json>> scope_allow;
    std::optional<std::vector<Json>> scope_deny;
    std::optional<std::vector<std::string>> platforms;
};

// Members name permissions or other sets, inside the same manifest ("allow-title") or, with the
// manifest key in front, in another one ("core:window:default").
struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> members;
};

// What the catalogue knows about one command group.
struct Manifest {
    std::optional<PermissionSet> default_set;  // its identifier is "default"
    std::map<std::string, Permission, std::less<>> permissions;
    std::map<std::string, PermissionSet, std::less<>> permission_sets;
    std::optional<Json> scope_schema;  // a JSON Schema document for the group's scope values
};

// Manifest key ("core:window", "shell", ...) to manifest.
using PermissionCatalogue = std::map<std::string, Manifest, std::less<>>;

// The catalogue key of the manifest that would describe the program's own commands.
inline constexpr std::string_view application_manifest_key = "__app-acl__";

// Permissions applied to callers. A capability without remote URL patterns serves local pages;
// one with patterns serves remote pages whose address matches one of them.
struct Capability {
    std::string identifier;
    std::vector<std::string> remote_urls;
    std::vector<std::string> windows;    // name patterns for window labels
    std::vector<std::string> web_views;  // name patterns for web view labels
    // "core:window:allow-title", "core:default", "shell:allow-open", ...
    std::vector<std::string> permissions;
};

struct AclData {
    PermissionCatalogue catalogue;
    std::vector<Capability> capabilities;
};

// The catalogue and capabilities compiled into the program.
AclData builtin_acl();

}  // namespace veltrum::app
