#include "platform/gtk/gtk_request_body.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace veltrum::platform::gtk {
namespace {

// Buffers grow from this size, doubling, up to kLargestBuffer.
constexpr std::size_t kFirstBuffer = std::size_t{64} * 1024;
constexpr std::size_t kLargestBuffer = std::size_t{8} * 1024 * 1024;

struct BodyReader {
    GObjectPtr<GInputStream> stream;
    std::size_t limit = 0;
    std::function<void(RequestBody)> done;
    std::vector<std::string> buffers;  // every buffer full but the last
    std::size_t filled = 0;            // bytes in the last buffer
    std::size_t total = 0;

    // The next buffer may hold one byte over the limit, which is how an over-long body shows.
    void add_buffer(std::size_t wanted) {
        std::size_t room = limit + 1 - total;
        buffers.emplace_back(std::min(std::max<std::size_t>(wanted, 1), room), '\0');
        filled = 0;
    }

    void finish(RequestBody::Outcome outcome) {
        RequestBody body;
        body.outcome = outcome;
        if (outcome == RequestBody::Outcome::Complete) {
            buffers.back().resize(filled);
            if (buffers.size() == 1) {
                body.bytes = std::move(buffers.front());
            } else {
                body.bytes.reserve(total);
                for (const std::string& buffer : buffers) {
                    body.bytes += buffer;
                }
            }
        }
        buffers.clear();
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
    reader.filled += static_cast<std::size_t>(read);
    reader.total += static_cast<std::size_t>(read);
    if (reader.total > reader.limit) {
        reader.finish(RequestBody::Outcome::TooLarge);
        return true;
    }
    if (reader.filled == reader.buffers.back().size()) {
        reader.add_buffer(std::min(reader.buffers.back().size() * 2, kLargestBuffer));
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

// Reads what the stream holds at once without waiting, which for the engine's request bodies
// (already in memory) is usually all of it: a small call then costs no trip round the main
// loop. Answers the reader when the stream would block, for the asynchronous reads to go on;
// null when it is finished.
std::unique_ptr<BodyReader> read_at_hand(std::unique_ptr<BodyReader> reader) {
    GInputStream* stream = reader->stream.get();
    if (!G_IS_POLLABLE_INPUT_STREAM(stream) ||
        !g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream))) {
        return reader;
    }
    auto* pollable = G_POLLABLE_INPUT_STREAM(stream);
    for (;;) {
        std::string& buffer = reader->buffers.back();
        GError* error = nullptr;
        gssize read = g_pollable_input_stream_read_nonblocking(
            pollable, buffer.data() + reader->filled, buffer.size() - reader->filled, nullptr,
            &error);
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
    std::string& buffer = reader->buffers.back();
    GInputStream* stream = reader->stream.get();
    char* into = buffer.data() + reader->filled;
    gsize room = buffer.size() - reader->filled;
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
    // A body of the announced size fits the first buffer with one byte to spare, so its end
    // shows without another buffer and it needs no putting together.
    std::size_t first = kFirstBuffer;
    if (expected_size && *expected_size <= limit) {
        first = *expected_size + 1;
    }
    reader->add_buffer(first);
    reader = read_at_hand(std::move(reader));
    if (reader) {
        read_next(std::move(reader));
    }
}

}  // namespace veltrum::platform::gtk
