#pragma once

// Turning a command's answer into what the page receives, for each transport.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/invoke.h"
#include "platform/http.h"

namespace veltrum::platform {
class WebView;
}

namespace veltrum::bridge {

class PendingData;

// Adds the two access-control headers that every answer of the ipc scheme carries.
platform::HttpResponse with_cors_headers(platform::HttpResponse response);

// A plain-text answer of the ipc scheme (405 and 500 answers), access-control headers included.
platform::HttpResponse text_response(int status, std::string text);

// The HTTP answer of a call that came by the scheme transport: always status 200, with
// Bridge-Response "ok" or "error".
platform::HttpResponse scheme_answer(InvokeAnswer answer);

// What the message responder needs to know about its call.
struct MessageCall {
    std::string command;
    uint32_t callback = 0;
    uint32_t error = 0;
    bool custom_protocol_ipc_blocked = false;
    std::string web_view_label;  // the web view a stored body belongs to
};

// The sink of a call that came by the message transport. Objects, arrays and raw bytes go to the
// pending data queue and the page fetches them over the scheme transport (store and notify),
// unless that transport is known to be blocked or the call is the fetch command itself;
// everything else is delivered with a callback script (a long object or array by the callback
// function). Holds the web view weakly: an answer for
// a web view that is gone is dropped.
AnswerSink message_responder(std::weak_ptr<platform::WebView> web_view, MessageCall call,
                             std::shared_ptr<PendingData> pending);

// What the page is given for a message-road answer: a script to evaluate, or, for a long
// object or array, the arguments of kCallbackFunctionBody (the callback id and the JSON text).
struct MessageDelivery {
    std::string script;
    std::vector<std::pair<std::string, std::string>> function_arguments;  // empty for a script
};

// The same decision as a pure function: what to give the page for `answer`, storing the body
// in `pending` when the answer goes by store and notify.
MessageDelivery message_answer_delivery(const MessageCall& call, InvokeAnswer answer,
                                        PendingData& pending);

// Raw bytes as the JSON array of their values ("[0,255]"), as a callback script carries them.
std::string bytes_as_json_array(std::string_view bytes);

}  // namespace veltrum::bridge
