#pragma once

#include <optional>
#include <string_view>

#include "base/url.h"

namespace veltrum::bridge {

// Reads the address of a calling page (the Origin header of a scheme request, the posting
// document's URL of a message), as url::Url::parse does. A page makes call after call from the
// same address, so the last address read on this thread is kept: a repeat costs a comparison and
// a copy instead of a parse.
std::optional<url::Url> parse_page_address(std::string_view text);

}  // namespace veltrum::bridge
