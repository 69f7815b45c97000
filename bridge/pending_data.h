#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/invoke.h"

namespace veltrum::bridge {

// Draws data ids; they must not be guessable (the system's random source). Called under the
// queue's lock, so it need not be safe to call from several threads at once.
using DataIdSource = std::function<uint32_t()>;

// Answer bodies waiting for the page to fetch them with the channel fetch command. Any thread
// may store or take; the lock is held for one insert or removal only.
//
// A body belongs to the web view it was stored for, and its id is drawn at random, so a frame
// or view that could call the fetch command can neither guess another's ids nor take its
// bodies: a fetch by another web view finds nothing and leaves the body where it is.
//
// A body is kept until it is fetched or until the document it was stored for is gone:
// release() drops the bodies of a web view whose top document changed or which ended. Nothing
// a live document will still fetch is dropped, so no further bound is needed for it; a page
// that never fetches cannot grow the queue across loads.
class PendingData {
public:
    // Without a source, ids come from std::random_device (the operating system's source).
    explicit PendingData(DataIdSource source = {});

    // Stores a success answer (JSON text or raw bytes) for the web view `owner` under a fresh
    // data id, drawn again while the drawn id holds a body, and answers the id.
    uint32_t store(InvokeAnswer body, std::string owner);

    // Removes and answers the body stored under `id` for `owner`; nothing when there is none
    // (never stored, already taken, or stored for another web view, which keeps it).
    std::optional<InvokeAnswer> take(uint32_t id, std::string_view owner);

    // Drops every body stored for `owner`; answers how many.
    std::size_t release(std::string_view owner);

    std::size_t size() const;

private:
    struct Entry {
        std::string owner;
        InvokeAnswer body;
    };

    DataIdSource m_source;
    mutable std::mutex m_mutex;
    std::unordered_map<uint32_t, Entry> m_bodies;
};

}  // namespace veltrum::bridge
