/*
 * Keeps native objects under numeric ids, in one table for the application and further tables per
 * window and web view label. Ids come from a shared RidSource, and a table redraws until the id is
 * free within itself. Objects are moved out of a table under its lock and destroyed after the lock
 * is released, so their destructors can call back into tables.
 */
#include "commands/resource_table.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"

namespace veltrum::commands {

// The returned source keeps a reference to `system`, which must therefore outlive the source and
// the tables holding copies of it. The abort keeps unfilled bytes from becoming an id.
RidSource system_rid_source(platform::System& system, FatalHandler fatal) {
    return [&system, fatal]() -> ResourceId {
        std::array<std::byte, sizeof(ResourceId)> bytes;
        if (!system.random_bytes(bytes)) {
            fatal(kRandomFailure);
            std::abort();  // a fatal handler that returns is a programming error
        }
        ResourceId rid;
        // Copies the bytes as they lie in memory: 01 00 00 00 becomes 1 on a little-endian
        // machine.
        std::memcpy(&rid, bytes.data(), sizeof rid);
        return rid;
    };
}

std::string invalid_rid_text(ResourceId rid) {
    return "The resource id " + std::to_string(rid) + " is invalid.";
}

// A missing application and a store of another type both end as a null pointer here. The call is
// already rejected then, so the caller must just return.
std::shared_ptr<ResourceTables> tables_for(bridge::CommandCall& call) {
    auto tables =
        std::dynamic_pointer_cast<ResourceTables>(call.app ? call.app->resources() : nullptr);
    if (!tables) {
        call.resolver.reject("resource tables are not available");
    }
    return tables;
}

ResourceTable::ResourceTable(RidSource source) : m_source(std::move(source)) {}

ResourceTable::~ResourceTable() {
    clear();
}

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
    // Held across drawing, checking and inserting, so two threads can't settle on the same id. The
    // source therefore runs under this lock and must not call back into the table.
    std::lock_guard lock(m_mutex);
    ResourceId rid = m_source();
    while (m_entries.contains(rid)) {
        rid = m_source();
    }
    m_entries.emplace(rid, std::move(resource));
    return rid;
}

// Hands out a hold of its own, so the object survives a close on another thread while the caller
// uses it.
std::shared_ptr<Resource> ResourceTable::find(ResourceId rid) const {
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(rid);
    return found == m_entries.end() ? nullptr : found->second;
}

bool ResourceTable::close(ResourceId rid) {
    std::shared_ptr<Resource> released;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_entries.find(rid);
        if (found == m_entries.end()) {
            return false;
        }
        released = std::move(found->second);
        m_entries.erase(found);
    }
    // `released` goes here, outside the lock.
    return true;
}

void ResourceTable::clear() {
    std::unordered_map<ResourceId, std::shared_ptr<Resource>> released;
    {
        std::lock_guard lock(m_mutex);
        released.swap(m_entries);
    }
}

std::size_t ResourceTable::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

// m_application takes its copy from m_source, since the parameter is already moved from. This
// relies on m_source being declared first.
ResourceTables::ResourceTables(RidSource source)
    : m_source(std::move(source)), m_application(m_source) {}

std::shared_ptr<ResourceTable> ResourceTables::table_in(TableMap& tables, const std::string& label,
                                                        bool create) {
    std::lock_guard lock(m_mutex);
    auto found = tables.find(label);
    if (found != tables.end()) {
        return found->second;
    }
    // close passes false, so searching for an id doesn't leave empty tables behind for unknown
    // labels.
    if (!create) {
        return nullptr;
    }
    auto table = std::make_shared<ResourceTable>(m_source);
    tables.emplace(label, table);
    return table;
}

void ResourceTables::release_in(TableMap& tables, const std::string& label) {
    std::shared_ptr<ResourceTable> released;
    {
        std::lock_guard lock(m_mutex);
        auto found = tables.find(label);
        if (found == tables.end()) {
            return;
        }
        released = std::move(found->second);
        tables.erase(found);
    }
    // A command still holding the table (on another thread) keeps it alive until it is done;
    // what the table holds goes now either way.
    released->clear();
}

std::shared_ptr<ResourceTable> ResourceTables::window(const std::string& label) {
    return table_in(m_windows, label, true);
}

std::shared_ptr<ResourceTable> ResourceTables::web_view(const std::string& label) {
    return table_in(m_web_views, label, true);
}

void ResourceTables::release_window(const std::string& label) {
    release_in(m_windows, label);
}

void ResourceTables::release_web_view(const std::string& label) {
    release_in(m_web_views, label);
}

// Ids are unique only within one table. If 7 is in both the web view's and the window's table, the
// first close drops the web view's hold and a second one the window's.
bool ResourceTables::close(const std::string& web_view_label, const std::string& window_label,
                           ResourceId rid) {
    // One lock at a time: each lookup lets the registry's lock go before the table's is taken.
    if (auto table = table_in(m_web_views, web_view_label, false); table && table->close(rid)) {
        return true;
    }
    if (auto table = table_in(m_windows, window_label, false); table && table->close(rid)) {
        return true;
    }
    return m_application.close(rid);
}

}  // namespace veltrum::commands
