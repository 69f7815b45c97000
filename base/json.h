#pragma once

// The one JSON library of the program (the type itself is named in base/json_fwd.h).
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <variant>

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

// The deepest nesting of arrays and objects that JSON text from outside the program may have.
// Copying, comparing and writing a value recurse once per level, so a value from a page must
// never be deeper than this; reading keeps to it.
inline constexpr std::size_t kJsonMaxDepth = 128;

// Reads JSON text that comes from outside the program (a page, a request body). Answers the
// value, or the parser's message (without the bracketed code) for text that is not JSON or
// that nests arrays and objects deeper than `max_depth`. Reading is iterative and takes time
// in proportion to the text: no member or element is copied, duplicate keys are found by an
// index in large objects (the last value wins, at the first one's place, as with operator[]).
std::variant<Json, std::string> parse_json(std::string_view text,
                                           std::size_t max_depth = kJsonMaxDepth);

}  // namespace veltrum
