#pragma once

#include <optional>
#include <string>
#include <variant>

#include "bridge/command_group.h"
#include "bridge/invoke.h"
#include "platform/http.h"

namespace veltrum::bridge {

class Dispatcher;

// Reads a POST of the ipc scheme into an invoke request, checking in a fixed order: command
// name, content type, invoke key, origin, the two callback ids, body. The first failure gives
// the text that the page receives (with status 500).
std::variant<InvokeRequest, std::string> parse_ipc_request(platform::HttpRequest request);

// Serves one request of the ipc scheme. `site` is the calling web view, or nothing when it is
// gone. Every answer carries the access-control headers; a POST that parses is dispatched and
// answered with the command's answer. The one exception is a call with a wrong invoke key: it
// is closed at once with status 403 and nothing else, which the page cannot read.
void handle_ipc_request(platform::HttpRequest request, platform::SchemeResponder respond,
                        std::optional<CallSite> site, Dispatcher& dispatcher);

}  // namespace veltrum::bridge
