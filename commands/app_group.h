#pragma once

#include <string>

#include "bridge/command_group.h"

namespace veltrum::commands {

// Who the program is, as the app group tells the page.
struct PackageInfo {
    std::string name;     // product name
    std::string version;  // the program's version
};

// The version of the bridge layer that the page is talking to.
inline constexpr const char* kBridgeVersion = "2.1.1";

// The "app" group: version, name and bridge_version answer from `package`. Its other commands
// (app_hide, app_show, default_window_icon, set_app_theme) are registered, so that the names
// exist, but this program does not grant them; called anyway they fail with a clear text.
bridge::CommandGroup make_app_group(PackageInfo package);

}  // namespace veltrum::commands
