#pragma once

// Reading accelerator texts such as "CmdOrCtrl+Shift+S": tokens separated by "+", spaces around
// tokens ignored, letters in any case, every modifier before exactly one main key. Command and
// Super name the logo key; CmdOrCtrl and its spellings are Ctrl on this platform.

#include <string>
#include <string_view>
#include <variant>

#include "platform/menu.h"

namespace veltrum::commands {

// The accelerator, or the reason it cannot be read (without the "menu error: " prefix).
std::variant<platform::Accelerator, std::string> parse_accelerator(std::string_view text);

}  // namespace veltrum::commands
