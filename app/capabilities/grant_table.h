#pragma once

// Draws up grants from capabilities: every permission a capability names, directly or through
// permission sets, becomes one grant entry for each command it allows (or denies).

#include <map>
#include <optional>
#include <string>

#include "app/capabilities/catalogue.h"
#include "bridge/access.h"

namespace veltrum::app {

struct GrantTable {
    // Command key to its grant entries, in the order the capabilities name them.
    std::map<std::string, bridge::Grants, std::less<>> allowed;
    std::map<std::string, bridge::Grants, std::less<>> denied;
    std::map<uint64_t, bridge::ScopeValues> command_scopes;
    std::map<std::string, bridge::ScopeValues, std::less<>> global_scopes;
};

struct DrawnUpGrants {
    std::optional<GrantTable> table;
    std::string error;  // why, when there is no table: an unknown permission, a bad pattern
};

DrawnUpGrants draw_up_grants(const AclData& acl);

// The command key under which a permission of `manifest_key` names `command`: "plugin:G|command"
// for the manifests "core:G" and "G", the bare command for the application manifest.
std::string command_key(std::string_view manifest_key, std::string_view command);

}  // namespace veltrum::app
