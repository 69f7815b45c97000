/*
 * Reduces a Content-Type value to a lower-cased type and subtype. parse_media_type drops the
 * parameters, trims the rest, splits it at the first slash and passes both halves through token,
 * which refuses a half that is empty or holds a character outside the token set.
 */
#include "bridge/media_type.h"

#include <algorithm>
#include <cctype>

namespace veltrum::bridge {

namespace {

std::string_view trim(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::string> token(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), is_token_char)) {
        return std::nullopt;
    }
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

}  // namespace

bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::optional<MediaType> parse_media_type(std::string_view value) {
    // Without a ";" find gives npos and substr keeps the whole value. " Text/HTML ; charset=utf-8"
    // is cut and trimmed to "Text/HTML".
    value = trim(value.substr(0, value.find(';')));
    auto slash = value.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    auto type = token(value.substr(0, slash));
    // A second slash lands in the subtype and fails there, since "/" is no token character.
    auto subtype = token(value.substr(slash + 1));
    if (!type || !subtype) {
        return std::nullopt;
    }
    return MediaType{*type, *subtype};
}

}  // namespace veltrum::bridge
