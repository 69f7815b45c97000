#pragma once

// The compiled capability set: which commands a page may call, from which windows and web views,
// from which kind of page, and with which scope values. Built once at start-up and never changed.
//
//   auto created = CapabilitySet::create(frontend_url, program_origins(traits), builtin_acl());
//   if (!created.set) { fatal(created.error); }
//
// Thread safety: every member may be called from any thread. The set holds one reader lock,
// taken once per question; nothing writes after construction.

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/capabilities/catalogue.h"
#include "app/capabilities/origin.h"
#include "base/glob.h"
#include "bridge/access.h"

namespace veltrum::app {

class CapabilitySet;

struct CreatedCapabilitySet {
    std::unique_ptr<CapabilitySet> set;
    std::string error;  // why, when set is null: an unknown permission or an invalid pattern
};

class CapabilitySet final : public bridge::AccessPolicy {
public:
    // `frontend` is the configured frontend address; `own_origins` the origins under which the
    // engine serves the program's schemes (program_origins()). The grants are drawn up from
    // `acl`'s capabilities, and every window and web view name pattern is compiled here.
    static CreatedCapabilitySet create(const url::Url& frontend,
                                       std::vector<platform::ServedOrigin> own_origins,
                                       AclData acl);

    bridge::Origin classify_origin(const url::Url& page) const override;
    Decision check(std::string_view command_key, std::string_view window_label,
                   std::string_view web_view_label, const bridge::Origin& origin) const override;
    bridge::ScopeValues scope_values(const bridge::Grants& grants,
                                     std::string_view group) const override;

    // The grant entries that allow the call, in order, or nothing when it is not allowed.
    std::optional<bridge::Grants> check_access(std::string_view command_key,
                                               std::string_view window_label,
                                               std::string_view web_view_label,
                                               const bridge::Origin& origin) const;
    bool has_application_manifest() const;

    const PermissionCatalogue& catalogue() const { return m_catalogue; }
    // The keys of the allowed and the denied commands, in ascending order.
    std::vector<std::string_view> allowed_keys() const;
    std::vector<std::string_view> denied_keys() const;

private:
    struct CompiledGrant {
        bridge::GrantEntry entry;
        std::vector<glob::Pattern> windows;
        std::vector<glob::Pattern> web_views;
    };
    struct CommandGrants {
        std::string key;
        std::vector<CompiledGrant> grants;
    };
    // Sorted by key, searched with string views.
    using CommandTable = std::vector<CommandGrants>;

    CapabilitySet(const url::Url& frontend, std::vector<platform::ServedOrigin> own_origins);

    static const CommandGrants* find(const CommandTable& table, std::string_view key);
    std::optional<bridge::Grants> check_unlocked(std::string_view command_key,
                                                 std::string_view window_label,
                                                 std::string_view web_view_label,
                                                 const bridge::Origin& origin) const;

    mutable std::shared_mutex m_lock;
    OriginRules m_origins;
    PermissionCatalogue m_catalogue;
    CommandTable m_allowed;
    CommandTable m_denied;
    std::map<uint64_t, bridge::ScopeValues> m_command_scopes;
    std::map<std::string, bridge::ScopeValues, std::less<>> m_global_scopes;
};

}  // namespace veltrum::app
