// The native side of one small call, from what the engine hands over to the answer it takes
// back: read the request, compare the invoke key, classify the origin, check the access, find
// and run the command (which decodes its arguments), write the answer. The web view and the
// event loop are the fake platform's; the capability set is the program's own.
//
// Each iteration is one whole call; Google Benchmark reports the time per call.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/capabilities/capability_set.h"
#include "base/url.h"
#include "base/worker_pool.h"
#include "bridge/dispatcher.h"
#include "bridge/group_store.h"
#include "bridge/message_handler.h"
#include "bridge/pending_data.h"
#include "bridge/scheme_handler.h"
#include "commands/app_group.h"
#include "tests/fake/fake_platform.h"

namespace {

using namespace veltrum;

constexpr const char* kInvokeKey = "bench-invoke-key-001";
constexpr const char* kFrontend = "https://veltrum.kestrelwerk.no/app?desktopVersion=4";

std::shared_ptr<const app::CapabilitySet> capability_set() {
    const auto frontend = url::Url::parse(kFrontend);
    auto created =
        app::CapabilitySet::create(*frontend, app::program_origins({}), app::builtin_acl());
    if (!created.set) {
        std::abort();
    }
    return std::shared_ptr<const app::CapabilitySet>(std::move(created.set));
}

// The dispatcher with the app group, on the fake loop; the benchmark's thread is the main
// thread.
struct Rig {
    Rig() {
        if (store->register_group(commands::make_app_group({"ZVK Veltrum", "4.0.0"}), nullptr)) {
            std::abort();
        }
    }
    ~Rig() { pool.shutdown(); }

    bridge::CallSite site() const { return {"main", "main", web_view, {}}; }

    fake::FakeEventLoop loop;
    base::WorkerPool pool{1};
    std::shared_ptr<bridge::GroupStore> store = std::make_shared<bridge::GroupStore>();
    std::ostringstream errors;
    std::shared_ptr<fake::FakeWebView> web_view =
        std::make_shared<fake::FakeWebView>("main", kFrontend);
    std::shared_ptr<bridge::PendingData> pending = std::make_shared<bridge::PendingData>();
    bridge::Dispatcher dispatcher{kInvokeKey, capability_set(), store, loop, pool, errors};
};

// The small call by the ipc scheme: a POST as the engine hands it over, answered with the
// HTTP response.
void BM_SmallCallByScheme(benchmark::State& state) {
    Rig rig;
    platform::HttpRequest request;
    request.method = "POST";
    request.url = "ipc://localhost/plugin%3Aapp%7Cversion";
    request.headers = {{"Content-Type", "application/json"},
                       {"Bridge-Invoke-Key", kInvokeKey},
                       {"Origin", "https://veltrum.kestrelwerk.no"},
                       {"Bridge-Callback", "3141592653"},
                       {"Bridge-Error", "2718281828"},
                       {"Referer", kFrontend}};
    request.body = "{}";
    std::optional<platform::HttpResponse> answer;
    for (auto _ : state) {
        bridge::handle_ipc_request(
            request, [&answer](platform::HttpResponse response) { answer = std::move(response); },
            rig.site(), rig.dispatcher);
        rig.loop.run_posted();
        if (!answer || answer->status != 200 || answer->body != "\"4.0.0\"") {
            state.SkipWithError("the call was not answered with the version");
            break;
        }
        benchmark::DoNotOptimize(answer);
        answer.reset();
    }
}

// The small call by the message channel: the posted text, answered by a script evaluated in
// the web view.
void BM_SmallCallByMessage(benchmark::State& state) {
    Rig rig;
    const std::string text = std::string(R"({"cmd":"plugin:app|version","callback":3141592653,)") +
                             R"("error":2718281828,"payload":{},)" +
                             R"("options":{"customProtocolIpcBlocked":true},)" +
                             R"("__BRIDGE_INVOKE_KEY__":")" + kInvokeKey + R"("})";
    const std::shared_ptr<platform::WebView> view = rig.web_view;
    for (auto _ : state) {
        bridge::handle_message(text, kFrontend, view, rig.site(), rig.dispatcher, rig.pending);
        rig.loop.run_posted();
        if (rig.web_view->evaluated_scripts.size() != 1) {
            state.SkipWithError("the call was not answered by one script");
            break;
        }
        benchmark::DoNotOptimize(rig.web_view->evaluated_scripts.back());
        rig.web_view->evaluated_scripts.clear();
    }
}

// The dispatcher alone, from a request already read: key, origin, access, command, answer.
void BM_SmallCallDispatchOnly(benchmark::State& state) {
    Rig rig;
    bridge::InvokeRequest request;
    request.command = "plugin:app|version";
    request.callback = 3141592653;
    request.error = 2718281828;
    request.origin = *url::Url::parse(kFrontend);
    request.body = Json::object();
    request.invoke_key = kInvokeKey;
    int answered = 0;
    for (auto _ : state) {
        rig.dispatcher.dispatch(request, rig.site(),
                                [&answered](const bridge::InvokeAnswer&) { ++answered; });
        rig.loop.run_posted();
    }
    if (answered != static_cast<int>(state.iterations())) {
        state.SkipWithError("a call was not answered");
    }
}

BENCHMARK(BM_SmallCallByScheme)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallCallByMessage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallCallDispatchOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
