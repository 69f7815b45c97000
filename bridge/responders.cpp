/*
 * Converts a command's answer into one of two forms: a complete HTTP response for the scheme
 * transport, or a script or function call for the message transport. On the message road,
 * message_responder() wraps message_answer_delivery(), which either parks the body in PendingData
 * and sends a short notify script, or carries the value inline through callback_delivery(). The
 * web view then gets whichever form the delivery holds.
 */
#include "bridge/responders.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "bridge/page_calls.h"
#include "bridge/pending_data.h"
#include "platform/web_view.h"

namespace veltrum::bridge {

platform::HttpResponse with_cors_headers(platform::HttpResponse response) {
    response.headers.emplace_back("Access-Control-Allow-Origin", "*");
    response.headers.emplace_back("Access-Control-Expose-Headers", "Bridge-Response");
    return response;
}

platform::HttpResponse text_response(int status, std::string text) {
    platform::HttpResponse response;
    response.status = status;
    response.headers.emplace_back("Content-Type", "text/plain");
    response.body = std::move(text);
    return with_cors_headers(std::move(response));
}

platform::HttpResponse scheme_answer(InvokeAnswer answer) {
    platform::HttpResponse response;
    response.status = 200;
    switch (answer.kind()) {
        case InvokeAnswer::Kind::JsonText:
            response.headers.emplace_back("Content-Type", "application/json");
            response.headers.emplace_back("Bridge-Response", "ok");
            response.body = std::move(answer.data());
            break;
        case InvokeAnswer::Kind::Raw:
            response.headers.emplace_back("Content-Type", "application/octet-stream");
            response.headers.emplace_back("Bridge-Response", "ok");
            response.body = std::move(answer.data());
            break;
        case InvokeAnswer::Kind::Failure:
            response.headers.emplace_back("Content-Type", "application/json");
            response.headers.emplace_back("Bridge-Response", "error");
            response.body = to_json_text(answer.error());
            break;
    }
    return with_cors_headers(std::move(response));
}

namespace {

// The decimal text of every byte value, made once.
struct ByteTexts {
    // Digits without a terminator, so only the first lengths[value] characters count; 7 is stored
    // as '7' and two zero bytes with length 1.
    std::array<std::array<char, 3>, 256> digits{};
    std::array<std::uint8_t, 256> lengths{};

    ByteTexts() {
        for (unsigned value = 0; value < 256; ++value) {
            auto& text = digits[value];
            auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
            lengths[value] = static_cast<std::uint8_t>(end - text.data());
        }
    }
};

}  // namespace

std::string bytes_as_json_array(std::string_view bytes) {
    static const ByteTexts table;
    // Room for the worst case, three digits and a comma for each byte plus the two brackets. Bytes
    // 0 and 255 reserve 10 characters, but "[0,255]" fills 7, and the resize below cuts the rest.
    std::string text(bytes.size() * 4 + 2, '\0');
    char* out = text.data();
    *out++ = '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            *out++ = ',';
        }
        // Plain char may be signed; without the cast, byte 0xFF could become a huge index.
        const auto value = static_cast<unsigned char>(bytes[i]);
        // Copies a fixed three characters but advances by the real length, so the next comma or
        // bracket overwrites the padding. The spare room reserved above keeps the last copy inside
        // the buffer.
        std::memcpy(out, table.digits[value].data(), 3);
        out += table.lengths[value];
    }
    *out++ = ']';
    text.resize(static_cast<std::size_t>(out - text.data()));
    return text;
}

namespace {

// The callback call with the JSON text `value`: by script, or by the callback function when
// the text is long.
MessageDelivery callback_delivery(uint32_t callback_id, std::string value) {
    if (answer_goes_by_function(value)) {
        return {{}, {{"id", std::to_string(callback_id)}, {"value", std::move(value)}}};
    }
    return {callback_script(callback_id, value), {}};
}

}  // namespace

MessageDelivery message_answer_delivery(const MessageCall& call, InvokeAnswer answer,
                                        PendingData& pending) {
    // The fetch command's own answer must travel inline: storing it would only tell the page to
    // fetch once more.
    bool channel_usable = call.command != kChannelFetchCommand && !call.custom_protocol_ipc_blocked;
    switch (answer.kind()) {
        case InvokeAnswer::Kind::Failure:
            // Failures go to the error callback id and are never stored, whatever the state of the
            // channel.
            return callback_delivery(call.error, to_json_text(answer.error()));
        case InvokeAnswer::Kind::Raw:
            if (channel_usable) {
                return {fetch_notify_script(call.callback,
                                            pending.store(std::move(answer), call.web_view_label)),
                        {}};
            }
            return callback_delivery(call.callback, bytes_as_json_array(answer.data()));
        case InvokeAnswer::Kind::JsonText: {
            // The text is examined before it is moved into the queue. Plain values such as numbers
            // and strings skip the queue even when the channel is usable.
            if (is_structured_json(answer.data()) && channel_usable) {
                return {fetch_notify_script(call.callback,
                                            pending.store(std::move(answer), call.web_view_label)),
                        {}};
            }
            return callback_delivery(call.callback, std::move(answer.data()));
        }
    }
    return {};
}

AnswerSink message_responder(std::weak_ptr<platform::WebView> web_view, MessageCall call,
                             std::shared_ptr<PendingData> pending) {
    return [web_view = std::move(web_view), call = std::move(call),
            pending = std::move(pending)](InvokeAnswer answer) {
        // Locked before the delivery is made, so an answer for a vanished view puts no body in the
        // queue that nobody would fetch.
        auto view = web_view.lock();
        if (!view) {
            return;
        }
        MessageDelivery delivery = message_answer_delivery(call, std::move(answer), *pending);
        // Empty arguments mark a script delivery; exactly one of the two forms is used.
        if (delivery.function_arguments.empty()) {
            view->evaluate_statements(delivery.script);
        } else {
            view->call_script_function(kCallbackFunctionBody,
                                       std::move(delivery.function_arguments));
        }
    };
}

}  // namespace veltrum::bridge
