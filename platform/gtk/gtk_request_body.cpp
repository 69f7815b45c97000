#include "platform/gtk/gtk_request_body.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace veltrum::platform::gtk {
namespace {

// Chunks grow from this size, doubling, up to kLargestChunk.
constexpr std::size_t kFirstChunk = std::size_t{64} * 1024;
constexpr std::size_t kLargestChunk = std::size_t{8} * 1024 * 1024;

// One buffer of the body. Its storage is left uninitialised: the stream writes every byte that
// is kept, so clearing it first (as a std::string of that size would) only costs time, a
// megabyte's worth for a large body.
struct Chunk {
    std::unique_ptr<char[]> owned;  // null while the chunk is the main thread's scratch buffer
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t filled = 0;
};

// The main thread's buffer for the first read of a body. Most bodies are small and at hand at
// once; they are read here and copied out straight away, so a small call allocates no chunk
// (an allocation of this size also makes the C library sweep its lists of small free blocks).
char* scratch_buffer() {
    thread_local auto buffer = std::make_unique_for_overwrite<char[]>(kFirstChunk);
    return buffer.get();
}

struct BodyReader {
    GObjectPtr<GInputStream> stream;
    std::size_t limit = 0;
    std::function<void(RequestBody)> done;
    std::vector<Chunk> chunks;  // every chunk full but the last
    std::size_t total = 0;

    // The next chunk may hold one byte over the limit, which is how an over-long body shows.
    std::size_t room_for(std::size_t wanted) const {
        return std::min(std::max<std::size_t>(wanted, 1), limit + 1 - total);
    }

    void add_chunk(std::size_t wanted) {
        std::size_t size = room_for(wanted);
        auto owned = std::make_unique_for_overwrite<char[]>(size);
        char* data = owned.get();
        chunks.push_back(Chunk{std::move(owned), data, size, 0});
    }

    void add_scratch_chunk() {
        chunks.push_back(Chunk{nullptr, scratch_buffer(), room_for(kFirstChunk), 0});
    }

    // Gives the scratch buffer's bytes a chunk of their own before the reader waits: another
    // body may be read into the scratch buffer meanwhile. While the reading goes on without
    // waiting, the scratch buffer stays the first chunk.
    void keep_scratch() {
        for (Chunk& chunk : chunks) {
            if (!chunk.owned) {
                chunk.owned = std::make_unique_for_overwrite<char[]>(chunk.size);
                std::memcpy(chunk.owned.get(), chunk.data, chunk.filled);
                chunk.data = chunk.owned.get();
            }
        }
    }

    Chunk& last() { return chunks.back(); }

    void finish(RequestBody::Outcome outcome) {
        RequestBody body;
        body.outcome = outcome;
        if (outcome == RequestBody::Outcome::Complete) {
            // The one copy of the body: into a string of its final size.
            body.bytes.reserve(total);
            for (const Chunk& chunk : chunks) {
                body.bytes.append(chunk.data, chunk.filled);
            }
        }
        chunks.clear();
        stream = {};
        auto callback = std::move(done);
        callback(std::move(body));
    }
};

void read_next(std::unique_ptr<BodyReader> reader);

// Takes the outcome of one read of `read` bytes (0 at the end, negative on failure). Answers
// true when the reader is finished.
bool take_read(BodyReader& reader, gssize read) {
    if (read < 0) {
        reader.finish(RequestBody::Outcome::Failed);
        return true;
    }
    if (read == 0) {
        reader.finish(RequestBody::Outcome::Complete);
        return true;
    }
    reader.last().filled += static_cast<std::size_t>(read);
    reader.total += static_cast<std::size_t>(read);
    if (reader.total > reader.limit) {
        reader.finish(RequestBody::Outcome::TooLarge);
        return true;
    }
    if (reader.last().filled == reader.last().size) {
        reader.add_chunk(std::min(reader.last().size * 2, kLargestChunk));
    }
    return false;
}

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyReader> reader(static_cast<BodyReader*>(data));
    gssize read = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    if (!take_read(*reader, read)) {
        read_next(std::move(reader));
    }
}

bool is_pollable(GInputStream* stream) {
    return G_IS_POLLABLE_INPUT_STREAM(stream) &&
           g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream));
}

// Reads what the pollable stream holds at once without waiting, which for the engine's request
// bodies (already in memory) is usually all of it: a small call then costs no trip round the
// main loop. Answers the reader when the stream would block, for the asynchronous reads to go
// on; null when it is finished.
std::unique_ptr<BodyReader> read_at_hand(std::unique_ptr<BodyReader> reader) {
    GInputStream* stream = reader->stream.get();
    auto* pollable = G_POLLABLE_INPUT_STREAM(stream);
    for (;;) {
        Chunk& chunk = reader->last();
        GError* error = nullptr;
        gssize read = g_pollable_input_stream_read_nonblocking(
            pollable, chunk.data + chunk.filled, chunk.size - chunk.filled, nullptr, &error);
        if (error != nullptr) {
            bool would_block = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            g_error_free(error);
            if (would_block) {
                return reader;
            }
        }
        if (take_read(*reader, read)) {
            return nullptr;
        }
    }
}

void read_next(std::unique_ptr<BodyReader> reader) {
    Chunk& chunk = reader->last();
    GInputStream* stream = reader->stream.get();
    char* into = chunk.data + chunk.filled;
    gsize room = chunk.size - chunk.filled;
    g_input_stream_read_async(stream, into, room, G_PRIORITY_DEFAULT, nullptr, on_read,
                              reader.release());
}

}  // namespace

void read_request_body(GObjectPtr<GInputStream> stream, std::size_t limit,
                       std::optional<std::size_t> expected_size,
                       std::function<void(RequestBody)> done) {
    auto reader = std::make_unique<BodyReader>();
    reader->stream = std::move(stream);
    reader->limit = limit;
    reader->done = std::move(done);
    // A body of the announced size fits the first chunk with one byte to spare, so its end
    // shows without another chunk.
    std::size_t first = kFirstChunk;
    if (expected_size && *expected_size <= limit) {
        first = *expected_size + 1;
    }
    bool pollable = is_pollable(reader->stream.get());
    if (pollable && first <= kFirstChunk) {
        reader->add_scratch_chunk();
    } else {
        reader->add_chunk(first);
    }
    if (pollable) {
        reader = read_at_hand(std::move(reader));
    }
    if (reader) {
        reader->keep_scratch();
        read_next(std::move(reader));
    }
}

}  // namespace veltrum::platform::gtk
