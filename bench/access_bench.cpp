// The access check runs for every call a page makes: classify the origin, then look the command
// up and match its grants.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/capabilities/capability_set.h"
#include "base/url.h"

namespace {

using veltrum::app::CapabilitySet;
using veltrum::bridge::Origin;

// The set is built once, on the first call, and the static keeps ownership, so the returned
// reference stays good for all the benchmarks that share it. Callers fetch it before their timing
// loop, which keeps the building out of the measured time.
const CapabilitySet& capability_set() {
    static const auto set = [] {
        const auto frontend =
            veltrum::url::Url::parse("https://veltrum.kestrelwerk.no/app?desktopVersion=4");
        auto created = CapabilitySet::create(*frontend, veltrum::app::program_origins({}),
                                             veltrum::app::builtin_acl());
        if (!created.set) {
            std::abort();
        }
        // A member of a local is not moved implicitly on return, so without std::move this would
        // ask for a copy.
        return std::move(created.set);
    }();
    return *set;
}

// Both origins are fixed in advance with their kind, so the benchmarks that pass them to check()
// time the access decision without classify_origin().
const Origin local_origin{Origin::Kind::Local,
                          "https://veltrum.kestrelwerk.no/app?desktopVersion=4"};
const Origin remote_origin{Origin::Kind::Remote, "https://example.com/"};

void check(benchmark::State& state, std::string_view key, const Origin& origin) {
    const CapabilitySet& set = capability_set();
    for (auto _ : state) {
        // The decision is passed to DoNotOptimize() but not inspected, so what a key measures
        // depends on the grants that builtin_acl() holds for it.
        auto decision = set.check(key, "main", "main", origin);
        benchmark::DoNotOptimize(decision);
    }
}

void BM_CheckGrantedKey(benchmark::State& state) {
    check(state, "plugin:window|inner_size", local_origin);
}
void BM_CheckGrantedKeyWithTwoGrants(benchmark::State& state) {
    check(state, "plugin:shell|open", local_origin);
}
void BM_CheckRefusedKey(benchmark::State& state) {
    check(state, "plugin:window|set_title", local_origin);
}
void BM_CheckRemoteOrigin(benchmark::State& state) {
    check(state, "plugin:window|inner_size", remote_origin);
}

// A remote page under a capability for remote pages: the URL pattern is matched per call. The
// program itself grants nothing to remote pages; this shows what such a grant would cost.
void BM_CheckRemoteGrant(benchmark::State& state) {
    // Google Benchmark may call this function several times while it settles the iteration count;
    // the static keeps the set from being rebuilt each time. It is separate from capability_set(),
    // whose grants stay as they are.
    static const auto set = [] {
        veltrum::app::AclData acl = veltrum::app::builtin_acl();
        // The assignment replaces the built-in capabilities instead of adding to them, so this is
        // the only one in the set. In the address used below, "a" falls on the first star of the
        // pattern and "page" on the path after /app/.
        acl.capabilities = {{"partner",
                             {"https://*.partner.example/app/*"},
                             {"main"},
                             {},
                             {"core:window:allow-inner-size"}}};
        const auto frontend =
            veltrum::url::Url::parse("https://veltrum.kestrelwerk.no/app?desktopVersion=4");
        auto created =
            CapabilitySet::create(*frontend, veltrum::app::program_origins({}), std::move(acl));
        if (!created.set) {
            std::abort();
        }
        return std::move(created.set);
    }();
    const Origin origin{Origin::Kind::Remote, "https://a.partner.example/app/page?x=1"};
    for (auto _ : state) {
        auto decision = set->check("plugin:window|inner_size", "main", "main", origin);
        benchmark::DoNotOptimize(decision);
    }
}

void classify(benchmark::State& state, std::string_view address) {
    const CapabilitySet& set = capability_set();
    // Parsing happens once, ahead of the loop, so only the classification is timed. The result is
    // dereferenced unchecked, so `address` must be one that parses.
    const auto page = veltrum::url::Url::parse(address);
    for (auto _ : state) {
        auto origin = set.classify_origin(*page);
        benchmark::DoNotOptimize(origin);
    }
}

void BM_ClassifyFrontendOrigin(benchmark::State& state) {
    classify(state, "https://veltrum.kestrelwerk.no/app?desktopVersion=4");
}
void BM_ClassifyRemoteOrigin(benchmark::State& state) {
    classify(state, "https://example.com/some/page");
}

// The whole per-call question as the dispatcher asks it.
void BM_ClassifyAndCheckGrantedKey(benchmark::State& state) {
    const CapabilitySet& set = capability_set();
    const auto page =
        veltrum::url::Url::parse("https://veltrum.kestrelwerk.no/app?desktopVersion=4");
    for (auto _ : state) {
        // The origin is classified anew in each iteration, so the time covers both calls and the
        // temporary Origin with its string.
        auto decision =
            set.check("plugin:window|inner_size", "main", "main", set.classify_origin(*page));
        benchmark::DoNotOptimize(decision);
    }
}

BENCHMARK(BM_CheckGrantedKey);
BENCHMARK(BM_CheckGrantedKeyWithTwoGrants);
BENCHMARK(BM_CheckRefusedKey);
BENCHMARK(BM_CheckRemoteOrigin);
BENCHMARK(BM_CheckRemoteGrant);
BENCHMARK(BM_ClassifyFrontendOrigin);
BENCHMARK(BM_ClassifyRemoteOrigin);
BENCHMARK(BM_ClassifyAndCheckGrantedKey);

}  // namespace
