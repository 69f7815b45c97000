#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/window.h"

namespace veltrum::platform::win32 {

// An icon of `side` × `side` pixels drawn from an RGBA image (scaled, aspect kept, centred),
// or null when the image is empty or its pixels do not match its size. The caller destroys it.
HICON make_icon(const RgbaImage& image, int side);

// How a bitmap carries its alpha: as it came, or multiplied into the colours, which is what
// the system's menus draw with.
enum class Alpha { Straight, Premultiplied };

// A 32-bit top-down DIB section of `side` × `side` pixels drawn from RGBA bytes as make_icon
// draws them, or null when the bytes do not match the size. The caller deletes it.
HBITMAP make_bitmap(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, int side,
                    Alpha alpha);

}  // namespace veltrum::platform::win32
