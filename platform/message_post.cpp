#include "platform/message_post.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace veltrum::platform {

bool split_post(std::string_view post, std::string& document, std::vector<std::string>& texts) {
    const std::size_t end_of_address = post.find('\n');
    if (end_of_address == std::string_view::npos) {
        return false;
    }
    const std::string_view address = post.substr(0, end_of_address);
    std::string_view rest = post.substr(end_of_address + 1);
    const std::size_t end_of_count = rest.find('\n');
    if (end_of_count == std::string_view::npos || end_of_count == 0) {
        return false;
    }
    std::size_t count = 0;
    const char* first = rest.data();
    const char* last = first + end_of_count;
    auto [end, error] = std::from_chars(first, last, count);
    if (error != std::errc() || end != last || count == 0) {
        return false;
    }
    rest.remove_prefix(end_of_count + 1);

    // Every text of a group is free of line breaks, so a group of n holds exactly n - 1 of
    // them; the count is checked against the post before anything is made of it.
    std::vector<std::string> parts;
    if (count == 1) {
        parts.emplace_back(rest);
    } else {
        if (static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n')) != count - 1) {
            return false;
        }
        parts.reserve(count);
        for (std::size_t at = rest.find('\n'); at != std::string_view::npos; at = rest.find('\n')) {
            parts.emplace_back(rest.substr(0, at));
            rest.remove_prefix(at + 1);
        }
        parts.emplace_back(rest);
    }
    document.assign(address);
    texts = std::move(parts);
    return true;
}

}  // namespace veltrum::platform
