#pragma once

// Decoding a command's arguments from its payload object. A command names its arguments in the
// order of its contract; the first that fails gives the call's rejection text:
//
//     Args args(call, "basename");
//     auto path = args.required<std::string>("path");
//     auto ext = args.optional<std::string>("ext");
//     if (args.failed()) return args.reject(call);
//
// A missing required argument reads "invalid args `KEY` for command `CMD`: command CMD missing
// required key KEY"; a value of the wrong type gives the JSON decoder's message as the reason.
// An optional argument may be absent or null.
//
// A channel argument (the page passed a Channel) is read with channel(KEY), which answers a
// sender to the calling web view:
//
//     auto events = args.channel("handler");
//     if (args.failed()) return args.reject(call);
//     events.send(Json{{"n", 1}});

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/json.h"
#include "bridge/channel.h"
#include "bridge/command_group.h"

namespace veltrum::commands {

// The rejection text of a failed argument.
std::string arg_error(std::string_view key, std::string_view command, std::string_view reason);
std::string missing_key_reason(std::string_view key, std::string_view command);

// Why a value could not be decoded.
struct DecodeFailure {
    std::string reason;
};

// A custom decoder answers the value or a failure.
template <typename T>
using Decoded = std::variant<T, DecodeFailure>;

// A byte array: a JSON array whose every element is an integer from 0 to 255 (no fractions,
// no text). Answers the bytes as a string.
Decoded<std::string> decode_byte_array(const Json& value);

class Args {
public:
    // Reads `payload` in place: it must outlive the Args.
    Args(const bridge::InvokeBody& payload, std::string command);
    Args(bridge::InvokeBody&& payload, std::string command) = delete;
    Args(const bridge::CommandCall& call) : Args(call.payload, call.command) { m_call = &call; }

    template <typename T>
    T required(std::string_view key) {
        return required_with<T>(key, &Args::decode_json<T>);
    }

    template <typename T>
    std::optional<T> optional(std::string_view key) {
        return optional_with<T>(key, &Args::decode_json<T>);
    }

    // With a decoder of the form Decoded<T> decode(const Json&).
    template <typename T, typename Decoder>
    T required_with(std::string_view key, Decoder decode) {
        const Json* value = member(key);
        if (!value) {
            fail(key, missing_key_reason(key, m_command));
            return T{};
        }
        return take<T>(key, decode(*value));
    }

    template <typename T, typename Decoder>
    std::optional<T> optional_with(std::string_view key, Decoder decode) {
        const Json* value = member(key);
        if (!value || value->is_null()) {
            return std::nullopt;
        }
        return take<T>(key, decode(*value));
    }

    // A channel: the member must be a text holding "__CHANNEL__:" and a channel id. The sender
    // delivers to the calling web view. Only for Args made from a call; a failed argument gives
    // a sender that sends nothing.
    bridge::ChannelSender channel(std::string_view key);

    bool failed() const { return m_error.has_value(); }
    // The first failure's text.
    const std::string& error() const { return *m_error; }
    // Rejects the call with the first failure's text.
    void reject(bridge::CommandCall& call) const { call.resolver.reject(*m_error); }

    // The JSON decoder: the value as T, or the library's message without its error code.
    template <typename T>
    static Decoded<T> decode_json(const Json& value) {
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            // The library would wrap -1 into an unsigned type and cut 1.5 to 1; a command must
            // never see either.
            if (!integer_fits(value, static_cast<long double>(std::numeric_limits<T>::min()),
                              static_cast<long double>(std::numeric_limits<T>::max()))) {
                return DecodeFailure{integer_reason(value, std::numeric_limits<T>::min(),
                                                    std::numeric_limits<T>::max())};
            }
        }
        try {
            return value.get<T>();
        } catch (const Json::exception& error) {
            return DecodeFailure{json_error_text(error)};
        }
    }
    static bool integer_fits(const Json& value, long double min, long double max);
    static std::string integer_reason(const Json& value, long long min, unsigned long long max);

private:
    const Json* member(std::string_view key) const;
    void fail(std::string_view key, const std::string& reason);

    template <typename T>
    T take(std::string_view key, Decoded<T> decoded) {
        if (auto* failure = std::get_if<DecodeFailure>(&decoded)) {
            fail(key, failure->reason);
            return T{};
        }
        return std::move(std::get<T>(decoded));
    }

    const Json* m_object = nullptr;
    const bridge::CommandCall* m_call = nullptr;
    std::string m_command;
    std::optional<std::string> m_error;
};

}  // namespace veltrum::commands
