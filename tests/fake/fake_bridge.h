#pragma once

// A fake capability set and a small rig that dispatches calls through the real dispatcher,
// for tests of the bridge and of command groups.

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "base/json.h"
#include "base/worker_pool.h"
#include "bridge/access.h"
#include "bridge/dispatcher.h"
#include "bridge/group_store.h"
#include "bridge/invoke.h"
#include "tests/fake/fake_platform.h"

namespace veltrum::fake {

// Grants exactly the command keys in `granted`, to every caller; every origin is local but
// those on the hosts in `remote_hosts`.
class FakePolicy : public bridge::AccessPolicy {
public:
    bridge::Origin classify_origin(const url::Url& page) const override;
    Decision check(std::string_view command_key, std::string_view window_label,
                   std::string_view web_view_label, const bridge::Origin& origin) const override;
    bridge::ScopeValues scope_values(const bridge::Grants&, std::string_view) const override {
        return {};
    }

    std::set<std::string, std::less<>> granted;
    std::set<std::string, std::less<>> remote_hosts;
    mutable std::atomic<int> checks{0};
};

inline constexpr const char* kTestInvokeKey = "rig-invoke-key-00001";
// Wrong, but of the right length and alphabet, differing in the last character only: a
// comparison that looks at less than the whole key lets it through.
inline constexpr const char* kWrongInvokeKey = "rig-invoke-key-00002";

struct BridgeRig {
    BridgeRig();
    ~BridgeRig();

    // A request as the page would send it, with the right key and a local origin.
    bridge::InvokeRequest request(std::string command, bridge::InvokeBody payload = Json::object(),
                                  platform::HeaderList headers = {}) const;

    // Dispatches and waits (running posted tasks) until the call is answered. Nothing when the
    // dispatcher neither ran nor answered it.
    std::optional<bridge::InvokeAnswer> call(bridge::InvokeRequest request);
    std::optional<bridge::InvokeAnswer> call(std::string command,
                                             bridge::InvokeBody payload = Json::object(),
                                             platform::HeaderList headers = {});

    bridge::CallSite site() const { return {"main", "main", web_view, {}}; }

    FakeEventLoop loop;
    base::WorkerPool pool{2};
    std::shared_ptr<FakePolicy> policy = std::make_shared<FakePolicy>();
    std::shared_ptr<bridge::GroupStore> store = std::make_shared<bridge::GroupStore>();
    std::ostringstream errors;
    std::shared_ptr<FakeWebView> web_view = std::make_shared<FakeWebView>("main");
    bridge::Dispatcher dispatcher;
};

// The text of a failure answer's value, or of a success answer's data.
std::string answer_text(const bridge::InvokeAnswer& answer);

}  // namespace veltrum::fake
