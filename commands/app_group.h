#pragma once

#include <memory>
#include <string>

#include "bridge/command_group.h"
#include "commands/image_group.h"
#include "commands/resource_table.h"

namespace veltrum::commands {

// Who the program is, as the app group tells the page.
struct PackageInfo {
    std::string name;     // product name
    std::string version;  // the program's version
};

// The version of the bridge layer that the page is talking to.
inline constexpr const char* kBridgeVersion = "2.1.1";

// The "app" group: version, name and bridge_version answer from `package`;
// default_window_icon adds a hold on `default_icon` to the calling web view's table and
// answers its id (null without an icon). The other commands (app_hide, app_show,
// set_app_theme) are registered, so that the names exist, but this program does not provide
// them; called anyway they fail with a clear text. This program grants none of the four.
bridge::CommandGroup make_app_group(PackageInfo package,
                                    std::shared_ptr<Image> default_icon = nullptr);

}  // namespace veltrum::commands
