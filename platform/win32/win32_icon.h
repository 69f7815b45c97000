#pragma once

#include <windows.h>

#include "platform/window.h"

namespace veltrum::platform::win32 {

// An icon of `side` × `side` pixels drawn from an RGBA image (scaled, aspect kept, centred),
// or null when the image is empty or its pixels do not match its size. The caller destroys it.
HICON make_icon(const RgbaImage& image, int side);

}  // namespace veltrum::platform::win32
