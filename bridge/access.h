#pragma once

// The access questions the dispatcher asks for every call. The answers come from the compiled
// capability set (app/capabilities), which implements AccessPolicy; the bridge only sees these
// value types.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"

namespace veltrum::url {
class Url;
class UrlPattern;
}  // namespace veltrum::url

namespace veltrum::bridge {

// Where a call comes from: a local page (the frontend origin or one of the program's own
// origins) or a remote one, which carries its address.
struct Origin {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Remote;
    std::string url;  // the page address as received
};

// One permission of a capability applied to one command.
struct GrantEntry {
    enum class Context { Local, Remote };
    Context context = Context::Local;
    // The pattern a remote page address must match; only for Context::Remote.
    std::shared_ptr<const url::UrlPattern> remote_pattern;
    std::vector<std::string> window_patterns;  // shell-style name patterns
    std::vector<std::string> web_view_patterns;
    std::optional<uint64_t> scope_id;

    friend bool operator==(const GrantEntry&, const GrantEntry&) = default;
};

using Grants = std::vector<GrantEntry>;

// The scope values a command receives.
struct ScopeValues {
    std::vector<Json> allow;
    std::vector<Json> deny;
};

class AccessPolicy {
public:
    virtual ~AccessPolicy() = default;

    // Local or remote, for the address of the calling page.
    virtual Origin classify_origin(const url::Url& page) const = 0;

    struct Decision {
        std::optional<Grants> grants;  // nothing: the call is not allowed
        bool has_application_manifest = false;
    };
    // Both answers under one hold of the set's lock.
    virtual Decision check(std::string_view command_key, std::string_view window_label,
                           std::string_view web_view_label, const Origin& origin) const = 0;

    // The scope values for a command of `group` called under `grants`.
    virtual ScopeValues scope_values(const Grants& grants, std::string_view group) const = 0;
};

}  // namespace veltrum::bridge
