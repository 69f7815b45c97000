#pragma once

#include <windows.h>

#include <shtypes.h>

#include <optional>
#include <string>

#include "platform/system.h"

namespace veltrum::platform::win32 {

// The shell's known folder for `folder`, or null for the folders that Windows does not have
// (a per-user folder of programs, of fonts or of run-time files).
const KNOWNFOLDERID* known_folder_id(KnownFolder folder);

// The path of a known folder as the system reports it now (SHGetKnownFolderPath, no flags, no
// user token), or nothing when the system has none or cannot answer.
std::optional<std::string> read_known_folder(const KNOWNFOLDERID& id);

}  // namespace veltrum::platform::win32
