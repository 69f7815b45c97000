#pragma once

#include <string>
#include <string_view>

namespace veltrum::commands {

// `argument` as one argument of a Windows command line, read back by the usual Windows
// command-line parser as exactly `argument`: enclosed in double quotes, each embedded double
// quote preceded by a backslash, and every run of backslashes that stands right before a
// double quote (embedded or closing) doubled. Backslashes elsewhere stay as they are.
std::string quote_windows_argument(std::string_view argument);

}  // namespace veltrum::commands
