#include "bridge/pending_data.h"

namespace veltrum::bridge {

uint32_t PendingData::store(InvokeAnswer body, std::string owner) {
    uint32_t id = m_next_id.fetch_add(1);
    std::lock_guard lock(m_mutex);
    m_bodies.insert_or_assign(id, Entry{std::move(body), std::move(owner)});
    return id;
}

std::optional<InvokeAnswer> PendingData::take(uint32_t id) {
    std::lock_guard lock(m_mutex);
    auto found = m_bodies.find(id);
    if (found == m_bodies.end()) {
        return std::nullopt;
    }
    InvokeAnswer body = std::move(found->second.body);
    m_bodies.erase(found);
    return body;
}

std::size_t PendingData::release(std::string_view owner) {
    std::unordered_map<uint32_t, Entry> dropped;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_bodies.begin(); it != m_bodies.end();) {
            if (it->second.owner == owner) {
                dropped.insert(m_bodies.extract(it++));
            } else {
                ++it;
            }
        }
    }
    // The bodies, large ones included, are freed after the lock is let go.
    return dropped.size();
}

std::size_t PendingData::size() const {
    std::lock_guard lock(m_mutex);
    return m_bodies.size();
}

}  // namespace veltrum::bridge
