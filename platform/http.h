#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrum::platform {

// Header fields keep their order and their case as received or given.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The first value of header `name`, compared case-insensitively, or nullptr.
const std::string* find_header(const HeaderList& headers, std::string_view name);

// One request to a scheme the program serves.
struct HttpRequest {
    std::string method;
    std::string url;
    HeaderList headers;
    std::string body;  // raw bytes
    // The body was longer than the handler takes (WebViewHandlers::max_request_body); it was
    // not read to its end, and `body` is empty.
    bool body_too_large = false;
};

struct HttpResponse {
    int status = 200;
    std::string reason;  // empty: the standard reason phrase for the status
    HeaderList headers;
    std::string body;  // raw bytes
};

// Completes one scheme request. It must be called exactly once, on the main thread; the request
// may be answered long after the handler that received it has returned. Calling it after the
// web view is gone is harmless.
using SchemeResponder = std::function<void(HttpResponse)>;

// Handles one request of a served scheme, on the main thread.
using SchemeHandler = std::function<void(HttpRequest, SchemeResponder)>;

}  // namespace veltrum::platform
