#pragma once

// The value types of one call on its way from the page to a command and back: the request,
// the answer, and the resolver through which a command gives its answer.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.h"
#include "base/url.h"
#include "platform/http.h"

namespace veltrum::platform {
class EventLoop;
}

namespace veltrum::bridge {

// Bytes that travel as they are (an octet-stream body or answer).
struct RawBytes {
    std::string bytes;
    friend bool operator==(const RawBytes&, const RawBytes&) = default;
};

// The payload of a call: a JSON value, or raw bytes from the scheme transport.
using InvokeBody = std::variant<Json, RawBytes>;

// The fetch command of the bridge's own channel group. The dispatcher's access gate always
// lets it through, and the message responder never answers it by store and notify.
inline constexpr std::string_view kChannelGroupName = "__BRIDGE_CHANNEL__";
inline constexpr std::string_view kChannelFetchCommand = "plugin:__BRIDGE_CHANNEL__|fetch";
inline constexpr std::string_view kChannelIdHeader = "Bridge-Channel-Id";

// The largest call the bridge takes: a request body of the scheme transport, or a posted text
// of the message transport. A larger scheme request is answered with status 413 and
// kRequestTooLargeText; a larger posted text is reported on the page's console and dropped.
inline constexpr std::size_t kMaxRequestBytes = std::size_t{64} * 1024 * 1024;
inline constexpr std::string_view kRequestTooLargeText =
    "the request is larger than the maximum of 67108864 bytes (64 MiB)";

// One call, as either transport delivers it.
struct InvokeRequest {
    std::string command;  // "plugin:<group>|<command>" or an application command name
    uint32_t callback = 0;
    uint32_t error = 0;
    url::Url origin;  // the address of the calling page
    InvokeBody body;
    platform::HeaderList headers;
    std::string invoke_key;
};

// What a command produces: success with JSON text, success with raw bytes, or failure with a
// JSON value.
class InvokeAnswer {
public:
    enum class Kind { JsonText, Raw, Failure };

    static InvokeAnswer json_text(std::string text) {
        return {Kind::JsonText, std::move(text), {}};
    }
    static InvokeAnswer value(const Json& value);  // success, serialised
    static InvokeAnswer raw(std::string bytes) { return {Kind::Raw, std::move(bytes), {}}; }
    static InvokeAnswer failure(Json error) { return {Kind::Failure, {}, std::move(error)}; }

    Kind kind() const { return m_kind; }
    // The JSON text (JsonText) or the bytes (Raw).
    const std::string& data() const { return m_data; }
    std::string& data() { return m_data; }
    const Json& error() const { return m_error; }

private:
    InvokeAnswer(Kind kind, std::string data, Json error)
        : m_kind(kind), m_data(std::move(data)), m_error(std::move(error)) {}

    Kind m_kind;
    std::string m_data;
    Json m_error;
};

// Serialises `value` as the page receives it. Text that is not valid UTF-8 is replaced rather
// than refused, so serialising never fails.
std::string to_json_text(const Json& value);

// Receives the answer of one call. Always called on the main thread, at most once.
using AnswerSink = std::function<void(InvokeAnswer)>;

// The one way a command answers. Copies share one call: the first answer wins and later ones
// are ignored. Any thread may answer; an answer given away from the main thread is posted to
// it before it reaches the sink. If every copy is dropped without an answer, the call is
// rejected rather than left pending for ever.
class Resolver {
public:
    // `loop` must outlive every copy of the resolver (the program's event loop does).
    Resolver(platform::EventLoop& loop, AnswerSink sink);

    void resolve(const Json& value) { answer(InvokeAnswer::value(value)); }
    void resolve_json_text(std::string text) { answer(InvokeAnswer::json_text(std::move(text))); }
    void resolve_raw(std::string bytes) { answer(InvokeAnswer::raw(std::move(bytes))); }
    void reject(Json error) { answer(InvokeAnswer::failure(std::move(error))); }

    // False when this call had already been answered; the answer is then dropped.
    bool answer(InvokeAnswer answer);

    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace veltrum::bridge
