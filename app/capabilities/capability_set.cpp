/*
 * Turns drawn-up grants into two tables of allowed and denied commands, sorted by key and with
 * their name patterns compiled, and answers from them whether a page may call a command. create()
 * is the only way to obtain a set and yields either a finished one or an error. For a call, the
 * page is first classified with classify_origin(), the resulting origin goes to check() or
 * check_access(), and the grants that come back go to scope_values(), which gathers the scope
 * values belonging to them. A matching denial overrides every grant.
 */
#include "app/capabilities/capability_set.h"

#include <algorithm>
#include <mutex>

#include "app/capabilities/grant_table.h"
#include "app/capabilities/remote_pattern.h"

namespace veltrum::app {
namespace {

// Compiles every pattern of `texts`; false with `error` set when one is not a pattern.
bool compile_all(const std::vector<std::string>& texts, std::vector<glob::Pattern>& out,
                 std::string& error) {
    out.reserve(texts.size());
    for (const std::string& text : texts) {
        glob::CompileResult compiled = glob::Pattern::compile(text);
        if (!compiled.pattern) {
            // Patterns compiled before this one stay in `out`; create() gives up the whole
            // unfinished set on failure, so they are not used.
            error = "invalid name pattern '" + text + "': " + compiled.error;
            return false;
        }
        out.push_back(std::move(*compiled.pattern));
    }
    return true;
}

// An empty list matches nothing rather than everything, so a grant without web view patterns can
// only be met through its window patterns.
bool any_matches(const std::vector<glob::Pattern>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const glob::Pattern& pattern) { return pattern.matches(label); });
}

// A local origin matches a local entry; a remote origin matches a remote entry whose URL
// pattern accepts the page's address (a pattern the engine gave up on matches a denial only).
bool origin_matches(const bridge::GrantEntry& entry, const bridge::Origin& origin, PatternUse use) {
    if (origin.kind == bridge::Origin::Kind::Local) {
        return entry.context == bridge::GrantEntry::Context::Local;
    }
    // The pattern is tested for null before it is dereferenced, so a remote entry without one
    // matches no page, not even for a denial.
    return entry.context == bridge::GrantEntry::Context::Remote && entry.remote_pattern &&
           remote_pattern_matches(*entry.remote_pattern, origin.url, use);
}

}  // namespace

// Sets up the origin rules only; create() fills the tables, scopes and catalogue before anyone
// else sees the object.
CapabilitySet::CapabilitySet(const url::Url& frontend,
                             std::vector<platform::ServedOrigin> own_origins)
    : m_origins(frontend, std::move(own_origins)) {}

CreatedCapabilitySet CapabilitySet::create(const url::Url& frontend,
                                           std::vector<platform::ServedOrigin> own_origins,
                                           AclData acl) {
    // Reads the catalogue inside `acl`, so this has to run before the catalogue is moved into the
    // set further down.
    DrawnUpGrants drawn = draw_up_grants(acl);
    if (!drawn.table) {
        return {nullptr, std::move(drawn.error)};
    }
    // The constructor is private, which std::make_unique could not call.
    std::unique_ptr<CapabilitySet> set(new CapabilitySet(frontend, std::move(own_origins)));
    std::string error;
    // The maps hand their keys over in ascending order, which the tables keep.
    const auto compile_table = [&](std::map<std::string, bridge::Grants, std::less<>>& from,
                                   CommandTable& to) {
        to.reserve(from.size());
        for (auto& [key, grants] : from) {
            CommandGrants& command = to.emplace_back(CommandGrants{key, {}});
            command.grants.reserve(grants.size());
            for (bridge::GrantEntry& entry : grants) {
                CompiledGrant& grant = command.grants.emplace_back();
                if (!compile_all(entry.window_patterns, grant.windows, error) ||
                    !compile_all(entry.web_view_patterns, grant.web_views, error)) {
                    // Names the command ahead of the pattern error, giving for example "grant of
                    // 'plugin:shell|open': invalid name pattern ...".
                    error.insert(0, "grant of '" + key + "': ");
                    return false;
                }
                // Moved only once both pattern lists have been compiled, because compile_all()
                // reads them from the entry.
                grant.entry = std::move(entry);
            }
        }
        return true;
    };
    if (!compile_table(drawn.table->allowed, set->m_allowed) ||
        !compile_table(drawn.table->denied, set->m_denied)) {
        return {nullptr, std::move(error)};
    }
    // The ids stored in the grant entries are keys into this map, so both must come from the same
    // drawn-up table.
    set->m_command_scopes = std::move(drawn.table->command_scopes);
    set->m_global_scopes = std::move(drawn.table->global_scopes);
    set->m_catalogue = std::move(acl.catalogue);
    return {std::move(set), {}};
}

bridge::Origin CapabilitySet::classify_origin(const url::Url& page) const {
    // The rules are fixed at construction; they need no lock.
    const auto kind =
        m_origins.is_local(page) ? bridge::Origin::Kind::Local : bridge::Origin::Kind::Remote;
    return {kind, page.href()};
}

bridge::AccessPolicy::Decision CapabilitySet::check(std::string_view command_key,
                                                    std::string_view window_label,
                                                    std::string_view web_view_label,
                                                    const bridge::Origin& origin) const {
    // One lock covers both parts of the answer. check_unlocked() is called instead of
    // check_access() because the latter would lock again, and a thread must not lock a
    // std::shared_mutex it already holds, even for reading.
    std::shared_lock hold(m_lock);
    return {check_unlocked(command_key, window_label, web_view_label, origin),
            m_catalogue.contains(application_manifest_key)};
}

std::optional<bridge::Grants> CapabilitySet::check_access(std::string_view command_key,
                                                          std::string_view window_label,
                                                          std::string_view web_view_label,
                                                          const bridge::Origin& origin) const {
    std::shared_lock hold(m_lock);
    return check_unlocked(command_key, window_label, web_view_label, origin);
}

bool CapabilitySet::has_application_manifest() const {
    std::shared_lock hold(m_lock);
    return m_catalogue.contains(application_manifest_key);
}

// Binary search, which relies on the table being in ascending key order. The returned pointer
// refers into the table and is null when the key is absent.
const CapabilitySet::CommandGrants* CapabilitySet::find(const CommandTable& table,
                                                        std::string_view key) {
    const auto it = std::lower_bound(
        table.begin(), table.end(), key,
        [](const CommandGrants& command, std::string_view k) { return command.key < k; });
    // lower_bound() gives the first key not less than the one sought, which may be a different
    // one. With the built-in capabilities "plugin:log|log" is not allowed, and the search stops at
    // "plugin:menu|append"; the comparison turns that into null.
    return it != table.end() && it->key == key ? &*it : nullptr;
}

std::optional<bridge::Grants> CapabilitySet::check_unlocked(std::string_view command_key,
                                                            std::string_view window_label,
                                                            std::string_view web_view_label,
                                                            const bridge::Origin& origin) const {
    // A denial needs only the origin: window and web view labels play no part in it.
    if (const CommandGrants* denied = find(m_denied, command_key)) {
        for (const CompiledGrant& grant : denied->grants) {
            if (origin_matches(grant.entry, origin, PatternUse::Deny)) {
                return std::nullopt;
            }
        }
    }
    const CommandGrants* allowed = find(m_allowed, command_key);
    if (!allowed) {
        return std::nullopt;
    }
    bridge::Grants kept;
    for (const CompiledGrant& grant : allowed->grants) {
        // The origin must match, and then either label is enough. A built-in grant has the window
        // pattern "main" and no web view patterns, so a local page in window "main" qualifies
        // whatever its web view is called.
        if (origin_matches(grant.entry, origin, PatternUse::Grant) &&
            (any_matches(grant.web_views, web_view_label) ||
             any_matches(grant.windows, window_label))) {
            if (kept.empty()) {
                kept.reserve(allowed->grants.size());
            }
            // Entries are copied, so the result stays usable after the lock is released. Equal
            // entries are all kept: an allowed "plugin:shell|open" returns two.
            kept.push_back(grant.entry);
        }
    }
    // A result that holds a value therefore has at least one entry; refusal is always the empty
    // optional.
    if (kept.empty()) {
        return std::nullopt;
    }
    return kept;
}

// Joins values in the order of the grants, then adds those of the group. Grants sharing a scope id
// each contribute, so the same values can appear more than once.
bridge::ScopeValues CapabilitySet::scope_values(const bridge::Grants& grants,
                                                std::string_view group) const {
    std::shared_lock hold(m_lock);
    bridge::ScopeValues values;
    const auto append = [&](const bridge::ScopeValues& from) {
        values.allow.insert(values.allow.end(), from.allow.begin(), from.allow.end());
        values.deny.insert(values.deny.end(), from.deny.begin(), from.deny.end());
    };
    for (const bridge::GrantEntry& grant : grants) {
        if (grant.scope_id) {
            if (const auto scope = m_command_scopes.find(*grant.scope_id);
                scope != m_command_scopes.end()) {
                append(scope->second);
            }
        }
    }
    if (const auto global = m_global_scopes.find(group); global != m_global_scopes.end()) {
        append(global->second);
    }
    return values;
}

// The views point at the keys inside the set and must not outlive it.
std::vector<std::string_view> CapabilitySet::allowed_keys() const {
    std::vector<std::string_view> keys;
    for (const CommandGrants& command : m_allowed) {
        keys.push_back(command.key);
    }
    return keys;
}

// A key can be listed here and in allowed_keys() too, since a denial may apply to some origins
// only. These views are likewise tied to the life of the set.
std::vector<std::string_view> CapabilitySet::denied_keys() const {
    std::vector<std::string_view> keys;
    for (const CommandGrants& command : m_denied) {
        keys.push_back(command.key);
    }
    return keys;
}

}  // namespace veltrum::app
