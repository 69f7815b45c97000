#pragma once

// The one JSON library of the program (the type itself is named in base/json_fwd.h).
#include <exception>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json_fwd.h"

namespace veltrum {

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
