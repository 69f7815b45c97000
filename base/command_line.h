#pragma once

// The Windows command-line rules, as portable code so that they are tested on every machine;
// the Win32 backend passes arguments by them.

#include <string>
#include <string_view>

namespace veltrum::command_line {

// `argument` as one argument of a Windows command line, read back by the usual Windows
// command-line parser as exactly `argument`: enclosed in double quotes, each embedded double
// quote preceded by a backslash, and every run of backslashes that stands right before a
// double quote (embedded or closing) doubled. Backslashes elsewhere stay as they are.
std::string quote_windows_argument(std::string_view argument);

}  // namespace veltrum::command_line
