/*
 * Holds answer bodies in one map, each under a drawn id and tagged with its owner's label. Taking
 * and releasing both compare that label, so knowing an id is not enough to get a body. The four
 * methods share one mutex, which also covers the draws from the id source.
 */
#include "bridge/pending_data.h"

#include <memory>
#include <random>

namespace veltrum::bridge {

PendingData::PendingData(DataIdSource source) : m_source(std::move(source)) {
    if (!m_source) {
        // std::random_device cannot be copied, but std::function needs a copyable callable, hence
        // the shared pointer.
        m_source = [device = std::make_shared<std::random_device>()] {
            return static_cast<uint32_t>((*device)());
        };
    }
}

uint32_t PendingData::store(InvokeAnswer body, std::string owner) {
    std::lock_guard lock(m_mutex);
    uint32_t id = m_source();
    while (m_bodies.contains(id)) {
        id = m_source();
    }
    m_bodies.emplace(id, Entry{std::move(owner), std::move(body)});
    return id;
}

std::optional<InvokeAnswer> PendingData::take(uint32_t id, std::string_view owner) {
    std::lock_guard lock(m_mutex);
    auto found = m_bodies.find(id);
    if (found == m_bodies.end() || found->second.owner != owner) {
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
                // The iterator steps on before extract() takes its node out; the node moves
                // without freeing its body.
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
