// The Win32 platform: windows and the event loop.
#include <windows.h>

#include "platform/platform.h"

namespace veltrum::platform {

PlatformStart create_platform(std::shared_ptr<System> /*system*/) {
    return {nullptr, "the Win32 window backend is not built yet"};
}

}  // namespace veltrum::platform
