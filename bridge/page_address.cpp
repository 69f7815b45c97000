#include "bridge/page_address.h"

#include <string>

namespace veltrum::bridge {

std::optional<url::Url> parse_page_address(std::string_view text) {
    struct Last {
        bool valid = false;
        std::string text;
        std::optional<url::Url> address;
    };
    thread_local Last last;
    if (!last.valid || text != last.text) {
        // Invalidated first, so that a parse that throws leaves nothing stale behind.
        last.valid = false;
        last.address = url::Url::parse(text);
        last.text.assign(text);
        last.valid = true;
    }
    return last.address;
}

}  // namespace veltrum::bridge
