#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "bridge/invoke.h"

namespace veltrum::bridge {

// Answer bodies waiting for the page to fetch them with the channel fetch command. Any thread
// may store or take; the lock is held for one insert or removal only.
class PendingData {
public:
    // Stores a success answer (JSON text or raw bytes) under the next data id and answers it.
    // Ids come from an atomic counter that starts at 0 and wraps at 2^32.
    uint32_t store(InvokeAnswer body);

    // Removes and answers the body stored under `id`, or nothing.
    std::optional<InvokeAnswer> take(uint32_t id);

    std::size_t size() const;

    // For tests of the wrap-around: the next id store() will use.
    void set_next_id_for_test(uint32_t id) { m_next_id.store(id); }

private:
    std::atomic<uint32_t> m_next_id{0};
    mutable std::mutex m_mutex;
    std::unordered_map<uint32_t, InvokeAnswer> m_bodies;
};

}  // namespace veltrum::bridge
