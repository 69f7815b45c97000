// The ipc scheme's request reader on a request made of arbitrary bytes: the first line is the
// address, then "Name: value" header lines up to an empty line, then the body. Every request
// either becomes an invoke request or is refused with a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/scheme_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    veltrum::platform::HttpRequest request;
    request.method = "POST";
    auto next_line = [&text]() {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        return line;
    };
    request.url = std::string(next_line());
    while (!text.empty()) {
        std::string_view line = next_line();
        if (line.empty()) {
            break;
        }
        const std::size_t colon = line.find(':');
        std::string_view value =
            colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        if (value.starts_with(' ')) {
            value.remove_prefix(1);
        }
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    request.body = std::string(text);

    auto parsed = veltrum::bridge::parse_ipc_request(std::move(request));
    if (auto* failure = std::get_if<std::string>(&parsed); failure && failure->empty()) {
        std::abort();  // a refusal always says why
    }
    return 0;
}
