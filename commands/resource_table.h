#pragma once

// Natively held objects that the page names by a resource id (rid): images, menus and menu
// items. There is one table per web view, one per window and one for the application.
//
// Ownership is shared: a table entry is one hold on its object. The same object may sit behind
// several ids (of one table or of several) and inside other native objects (a menu holding an
// item, a window showing a menu); it is released when the last hold goes. Closing an id drops
// that one hold and nothing else.
//
// Threads: every member may be called from any thread. Each table has its own lock, held for
// one add, lookup or removal; an object is released after the lock is let go, so a destructor
// may use other tables.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/app_handle.h"
#include "bridge/command_group.h"

namespace veltrum::platform {
class System;
}

namespace veltrum::commands {

using ResourceId = uint32_t;

// The base of every object a table holds. A lookup names the kind it wants as a type; an entry
// of another kind is not found.
class Resource {
public:
    virtual ~Resource() = default;
};

// Draws one candidate id. It never fails: a source that cannot deliver ends the program.
using RidSource = std::function<ResourceId()>;

// The handler that ends the program; it must not return.
using FatalHandler = void (*)(std::string_view message);

inline constexpr std::string_view kRandomFailure = "failed to get random bytes";

// Ids from the operating system's cryptographic random source, 4 bytes in native byte order.
// When the source fails, `fatal` is called with kRandomFailure.
RidSource system_rid_source(platform::System& system, FatalHandler fatal);

// The page's rejection for an id that no table (or not the asked one) holds.
std::string invalid_rid_text(ResourceId rid);

class ResourceTable {
public:
    explicit ResourceTable(RidSource source);
    ~ResourceTable();
    ResourceTable(const ResourceTable&) = delete;
    ResourceTable& operator=(const ResourceTable&) = delete;

    // Adds one hold on `resource` under a fresh id: drawn from the source, and drawn again
    // while the id is in use here.
    ResourceId add(std::shared_ptr<Resource> resource);

    // The object under `rid` if it is a T, else null.
    template <typename T>
    std::shared_ptr<T> get(ResourceId rid) const {
        return std::dynamic_pointer_cast<T>(find(rid));
    }
    std::shared_ptr<Resource> find(ResourceId rid) const;

    // Drops the hold under `rid`; false when the table has no such id.
    bool close(ResourceId rid);

    // Drops every hold (the table's owner ends).
    void clear();

    std::size_t size() const;

private:
    RidSource m_source;
    mutable std::mutex m_mutex;
    std::unordered_map<ResourceId, std::shared_ptr<Resource>> m_entries;
};

// The tables of the whole program: the application's, and one per window and per web view,
// found by label. They fill the application handle's resource slot (bridge/app_handle.h). A
// window's or web view's table is made on first use and released with its owner
// (release_window, release_web_view).
//
// The registry's own lock guards only the map from label to table; it is never held together
// with a table's lock.
class ResourceTables final : public bridge::ResourceStore {
public:
    explicit ResourceTables(RidSource source);

    ResourceTable& application() { return m_application; }
    std::shared_ptr<ResourceTable> window(const std::string& label);
    std::shared_ptr<ResourceTable> web_view(const std::string& label);

    // The owner ended: its table lets go of what it holds. A later call for the same label
    // gets a new, empty table.
    void release_window(const std::string& label);
    void release_web_view(const std::string& label);

    // Drops the hold under `rid` from the first table that has it: the web view's, then its
    // window's, then the application's. False when none has it.
    bool close(const std::string& web_view_label, const std::string& window_label, ResourceId rid);

private:
    using TableMap = std::unordered_map<std::string, std::shared_ptr<ResourceTable>>;
    std::shared_ptr<ResourceTable> table_in(TableMap& tables, const std::string& label,
                                            bool create);
    void release_in(TableMap& tables, const std::string& label);

    RidSource m_source;
    ResourceTable m_application;
    std::mutex m_mutex;
    TableMap m_windows;
    TableMap m_web_views;
};

// The resource tables of the call's application. Null, with the call rejected, when the call
// has no application that keeps them (a group registered without one).
std::shared_ptr<ResourceTables> tables_for(bridge::CommandCall& call);

}  // namespace veltrum::commands
