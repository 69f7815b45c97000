#pragma once

// Reading accelerator texts such as "CmdOrCtrl+Shift+S": tokens separated by "+", spaces around
// tokens ignored, letters in any case, every modifier before exactly one main key. Command and
// Super name the logo key; CmdOrCtrl and its spellings are Ctrl on this platform.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/menu.h"

namespace veltrum::commands {

// The accelerator, or the reason it cannot be read (without the "menu error: " prefix).
std::variant<platform::Accelerator, std::string> parse_accelerator(std::string_view text);

// Every spelling of a named main key in the table (upper case), beside the ones made by rule
// (letters, digits, F1 to F24, the keypad digits): for checking the table against a backend's
// key names.
std::vector<std::string_view> named_main_keys();

}  // namespace veltrum::commands
