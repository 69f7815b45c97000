#pragma once

// The one JSON library of the program. Objects keep their insertion order, because the member
// order of several results is part of the page contract.
#include <exception>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace veltrum {

using Json = nlohmann::ordered_json;

// The message of a JSON parse or type error without the library's bracketed error code
// ("[json.exception.parse_error.101] "), as callers show it to the page.
inline std::string json_error_text(const std::exception& error) {
    std::string_view text = error.what();
    if (text.starts_with('[')) {
        auto end = text.find("] ");
        if (end != std::string_view::npos) {
            text.remove_prefix(end + 2);
        }
    }
    return std::string(text);
}

}  // namespace veltrum
