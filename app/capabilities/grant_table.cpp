/*
 * Expands capabilities into lists of grant entries per command. For each capability the drafter
 * first builds the entries describing its callers, then follows each permission identifier through
 * the catalogue, unfolding sets recursively until it reaches single permissions, and files copies
 * of the entries under every command those allow or deny. draw_up_grants() runs one drafter over
 * the capabilities in order and stops at the first failure, so its caller receives either the
 * complete table or an error.
 */
#include "app/capabilities/grant_table.h"

#include "app/capabilities/remote_pattern.h"

namespace veltrum::app {
namespace {

// Deep enough for any sensible nesting of sets; a deeper chain is a set that names itself.
constexpr int max_set_depth = 16;

// The table and the scope id counter carry on from one capability to the next, while the entries
// are rebuilt for each. A failed add() can leave part of a capability's grants in the table, so
// the table must not be taken after a failure. The catalogue is held by reference and must outlive
// the drafter.
class Drafter {
public:
    explicit Drafter(const PermissionCatalogue& catalogue) : m_catalogue(catalogue) {}

    // Adds the grants of one capability; false with error() set on failure.
    bool add(const Capability& capability) {
        m_entries.clear();
        if (capability.remote_urls.empty()) {
            m_entries.push_back(entry_for(capability, bridge::GrantEntry::Context::Local, nullptr));
        }
        // Each URL pattern gets an entry of its own, so a capability with two patterns adds two
        // grants to every command it reaches.
        for (const std::string& text : capability.remote_urls) {
            CompiledRemotePattern compiled = compile_remote_pattern(text);
            if (!compiled.pattern) {
                return fail("capability '" + capability.identifier + "': " + compiled.error);
            }
            m_entries.push_back(entry_for(capability, bridge::GrantEntry::Context::Remote,
                                          std::move(compiled.pattern)));
        }
        for (const std::string& identifier : capability.permissions) {
            if (!add_identifier(identifier, 0)) {
                // Puts the capability in front of the message left by the failed lookup, for
                // example "capability 'main': unknown manifest 'shell'".
                m_error = "capability '" + capability.identifier + "': " + m_error;
                return false;
            }
        }
        return true;
    }

    // Moves the table out, so call it once, after the last add().
    GrantTable take() { return std::move(m_table); }
    const std::string& error() const { return m_error; }

private:
    static bridge::GrantEntry entry_for(const Capability& capability,
                                        bridge::GrantEntry::Context context,
                                        std::shared_ptr<const url::UrlPattern> pattern) {
        bridge::GrantEntry entry;
        entry.context = context;
        entry.remote_pattern = std::move(pattern);
        entry.window_patterns = capability.windows;
        entry.web_view_patterns = capability.web_views;
        return entry;
    }

    bool fail(std::string error) {
        m_error = std::move(error);
        return false;
    }

    // "manifest:name", where the manifest key may itself hold colons ("core:window:allow-title").
    bool add_identifier(std::string_view identifier, int depth) {
        // Splitting at the last colon keeps the rest of the key whole: "core:window:allow-title"
        // gives "core:window" and "allow-title".
        const auto colon = identifier.rfind(':');
        if (colon == std::string_view::npos) {
            return fail("permission '" + std::string(identifier) + "' names no manifest");
        }
        return add_named(identifier.substr(0, colon), identifier.substr(colon + 1), depth);
    }

    bool add_named(std::string_view manifest_key, std::string_view name, int depth) {
        // Identifiers in a capability start at depth 0 and each set adds one: "core:default" is 0,
        // its member "core:window:default" 1, and that set's "allow-title" 2. Depth 16 is still
        // accepted; 17 ends the recursion of a set that contains itself.
        if (depth > max_set_depth) {
            return fail("permission sets nest too deeply at '" + std::string(manifest_key) + ":" +
                        std::string(name) + "'");
        }
        const auto manifest = m_catalogue.find(manifest_key);
        if (manifest == m_catalogue.end()) {
            return fail("unknown manifest '" + std::string(manifest_key) + "'");
        }
        const PermissionSet* set = nullptr;
        // The default set wins over anything else called "default". In a manifest without one, the
        // name is looked up like any other, first among the permissions and then among the sets.
        if (name == "default" && manifest->second.default_set) {
            set = &*manifest->second.default_set;
        } else if (const auto p = manifest->second.permissions.find(name);
                   p != manifest->second.permissions.end()) {
            add_permission(manifest_key, p->second);
            return true;
        } else if (const auto s = manifest->second.permission_sets.find(name);
                   s != manifest->second.permission_sets.end()) {
            set = &s->second;
        } else {
            return fail("unknown permission '" + std::string(manifest_key) + ":" +
                        std::string(name) + "'");
        }
        for (const std::string& member : set->members) {
            const bool ok = member.find(':') == std::string::npos
                                ? add_named(manifest_key, member, depth + 1)
                                : add_identifier(member, depth + 1);
            if (!ok) {
                return false;
            }
        }
        return true;
    }

    void add_permission(std::string_view manifest_key, const Permission& permission) {
        std::optional<uint64_t> scope_id;
        // A list that is present but empty still earns an id. Each time a permission is reached it
        // gets a new one, even if an earlier capability already used it.
        if (permission.scope_allow || permission.scope_deny) {
            scope_id = m_next_scope_id++;
            m_table.command_scopes[*scope_id] = {
                permission.scope_allow.value_or(std::vector<Json>{}),
                permission.scope_deny.value_or(std::vector<Json>{})};
        }
        const auto add_to = [&](auto& map, const std::vector<std::string>& commands) {
            for (const std::string& command : commands) {
                // The first grant for a command creates its list. The entries added for one
                // permission share its scope id, so all of them lead to the same scope values.
                auto& grants = map[command_key(manifest_key, command)];
                for (const bridge::GrantEntry& entry : m_entries) {
                    grants.push_back(entry);
                    grants.back().scope_id = scope_id;
                }
            }
        };
        add_to(m_table.allowed, permission.allowed_commands);
        add_to(m_table.denied, permission.denied_commands);
    }

    const PermissionCatalogue& m_catalogue;
    GrantTable m_table;
    std::vector<bridge::GrantEntry> m_entries;  // the entries of the capability being added
    uint64_t m_next_scope_id = 0;
    std::string m_error;
};

}  // namespace

// The leading "core:" is dropped, so "core:window" with "close" gives "plugin:window|close", and
// "shell" with "open" gives "plugin:shell|open". Commands of the application manifest keep their
// bare name. Lookups must use exactly this form.
std::string command_key(std::string_view manifest_key, std::string_view command) {
    if (manifest_key == application_manifest_key) {
        return std::string(command);
    }
    std::string_view group = manifest_key;
    if (group.starts_with("core:")) {
        group.remove_prefix(5);
    }
    std::string key = "plugin:";
    key.append(group).append("|").append(command);
    return key;
}

DrawnUpGrants draw_up_grants(const AclData& acl) {
    Drafter drafter(acl.catalogue);
    for (const Capability& capability : acl.capabilities) {
        // Returns no table at all on failure, which keeps partly added grants from reaching the
        // caller.
        if (!drafter.add(capability)) {
            return {std::nullopt, drafter.error()};
        }
    }
    return {drafter.take(), {}};
}

}  // namespace veltrum::app
