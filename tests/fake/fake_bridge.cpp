/*
 * Runs bridge calls through a real dispatcher with a fake policy, and turns the asynchronous
 * answer into a return value. The rig hands one policy, store, loop and pool to the dispatcher, so
 * a test steers a call by changing the policy's sets before making it. A call then pumps the fake
 * loop on the calling thread until the answer lands in a shared slot.
 */
#include "tests/fake/fake_bridge.h"

#include "base/url.h"

namespace veltrum::fake {

bridge::Origin FakePolicy::classify_origin(const url::Url& page) const {
    // A page without a host record counts as local, whatever remote_hosts holds.
    bool remote = page.host_record() && remote_hosts.contains(*page.host_record());
    return {remote ? bridge::Origin::Kind::Remote : bridge::Origin::Kind::Local, page.href()};
}

bridge::AccessPolicy::Decision FakePolicy::check(std::string_view command_key, std::string_view,
                                                 std::string_view, const bridge::Origin&) const {
    // Counted before the lookup, so refused keys add to checks too.
    ++checks;
    Decision decision;
    if (granted.contains(command_key)) {
        decision.grants = bridge::Grants{bridge::GrantEntry{}};
    }
    return decision;
}

BridgeRig::BridgeRig() : dispatcher(kTestInvokeKey, policy, store, loop, pool, errors) {}

BridgeRig::~BridgeRig() {
    // Runs before any member is destroyed; the dispatcher, declared last, would otherwise go
    // first, ahead of the pool.
    pool.shutdown();
}

bridge::InvokeRequest BridgeRig::request(std::string command, bridge::InvokeBody payload,
                                         platform::HeaderList headers) const {
    bridge::InvokeRequest request;
    request.command = std::move(command);
    request.callback = 1;
    request.error = 2;
    request.origin = *url::Url::parse("https://app.test/app");
    request.body = std::move(payload);
    request.headers = std::move(headers);
    request.invoke_key = kTestInvokeKey;
    return request;
}

std::optional<bridge::InvokeAnswer> BridgeRig::call(bridge::InvokeRequest request) {
    // The slot is shared with the sink, so its use count also tells whether a copy of the sink
    // still exists.
    auto answer = std::make_shared<std::optional<bridge::InvokeAnswer>>();
    dispatcher.dispatch(std::move(request), site(),
                        [answer](bridge::InvokeAnswer given) { *answer = std::move(given); });
    // While the sink lives, a resolver holds it and will answer (a dropped resolver rejects),
    // from this thread or by a post. A sink already gone unanswered was never given a resolver.
    while (!*answer && answer.use_count() > 1) {
        loop.wait_for_posted();
        loop.run_posted();
    }
    return *answer;
}

std::optional<bridge::InvokeAnswer> BridgeRig::call(std::string command, bridge::InvokeBody payload,
                                                    platform::HeaderList headers) {
    return call(request(std::move(command), std::move(payload), std::move(headers)));
}

std::string answer_text(const bridge::InvokeAnswer& answer) {
    if (answer.kind() == bridge::InvokeAnswer::Kind::Failure) {
        // A string error comes back bare, without JSON quotes; other values are serialized.
        return answer.error().is_string() ? answer.error().get<std::string>()
                                          : bridge::to_json_text(answer.error());
    }
    return answer.data();
}

}  // namespace veltrum::fake
