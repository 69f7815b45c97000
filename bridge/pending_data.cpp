#include "bridge/pending_data.h"

namespace veltrum::bridge {

uint32_t PendingData::store(InvokeAnswer body) {
    uint32_t id = m_next_id.fetch_add(1);
    std::lock_guard lock(m_mutex);
    m_bodies.insert_or_assign(id, std::move(body));
    return id;
}

std::optional<InvokeAnswer> PendingData::take(uint32_t id) {
    std::lock_guard lock(m_mutex);
    auto found = m_bodies.find(id);
    if (found == m_bodies.end()) {
        return std::nullopt;
    }
    InvokeAnswer body = std::move(found->second);
    m_bodies.erase(found);
    return body;
}

std::size_t PendingData::size() const {
    std::lock_guard lock(m_mutex);
    return m_bodies.size();
}

}  // namespace veltrum::bridge
