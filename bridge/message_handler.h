#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/command_group.h"
#include "bridge/invoke.h"

namespace veltrum::platform {
class WebView;
}

namespace veltrum::bridge {

class Dispatcher;
class PendingData;

// A message-transport record, read. The request has no origin yet: that is the address of the
// document that posted the text, which the engine tells, not the page.
struct MessageRecord {
    InvokeRequest request;
    bool custom_protocol_ipc_blocked = false;
};

// Reads the posted text, or answers the parser's message.
std::variant<MessageRecord, std::string> parse_message_record(std::string_view text);

// Serves one text posted on the message channel by the document at `document_url` in
// `web_view` (null when it is gone: the message is dropped). A text that is not a valid record
// is reported on the page's console; a valid one is dispatched and answered by script.
void handle_message(std::string_view text, std::string_view document_url,
                    const std::shared_ptr<platform::WebView>& web_view, CallSite site,
                    Dispatcher& dispatcher, std::shared_ptr<PendingData> pending);

}  // namespace veltrum::bridge
