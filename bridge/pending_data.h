#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/invoke.h"

namespace veltrum::bridge {

// Answer bodies and channel messages waiting for the page to fetch them with the channel fetch
// command. Any thread may store or take; the lock is held for one insert or removal only.
//
// A body is kept until it is fetched or until the document it was stored for is gone: every
// body is stored for a web view (its owner), and release() drops the bodies of a web view whose
// top document changed or which ended. Nothing a live document will still fetch is dropped, so
// no further bound is needed for it; a page that never fetches cannot grow the queue across
// loads.
class PendingData {
public:
    // Stores a success answer (JSON text or raw bytes) under the next data id and answers it.
    // Ids come from an atomic counter that starts at 0 and wraps at 2^32. `owner` is the label
    // of the web view whose page will fetch it.
    uint32_t store(InvokeAnswer body, std::string owner = {});

    // Removes and answers the body stored under `id`, or nothing.
    std::optional<InvokeAnswer> take(uint32_t id);

    // Drops every body stored for `owner`; answers how many.
    std::size_t release(std::string_view owner);

    std::size_t size() const;

    // For tests of the wrap-around: the next id store() will use.
    void set_next_id_for_test(uint32_t id) { m_next_id.store(id); }

private:
    struct Entry {
        InvokeAnswer body;
        std::string owner;
    };

    std::atomic<uint32_t> m_next_id{0};
    mutable std::mutex m_mutex;
    std::unordered_map<uint32_t, Entry> m_bodies;
};

}  // namespace veltrum::bridge
