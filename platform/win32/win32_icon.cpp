#include "platform/win32/win32_icon.h"

#include <algorithm>
#include <cstring>

namespace veltrum::platform::win32 {

HICON make_icon(const RgbaImage& image, int side) {
    const uint64_t expected = uint64_t{image.width} * image.height * 4;
    if (image.width == 0 || image.height == 0 || side <= 0 || image.pixels.size() != expected) {
        return nullptr;
    }
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = side;
    header.bV5Height = -side;  // rows from the top
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (colour == nullptr || bits == nullptr) {
        if (colour != nullptr) {
            DeleteObject(colour);
        }
        return nullptr;
    }
    // Nearest-neighbour scaling into the square, aspect kept: an icon is small, and this needs
    // no drawing context.
    auto* out = static_cast<uint32_t*>(bits);
    std::memset(out, 0, static_cast<std::size_t>(side) * side * 4);
    const double scale =
        std::min(static_cast<double>(side) / image.width, static_cast<double>(side) / image.height);
    const int drawn_width = std::max(1, static_cast<int>(image.width * scale));
    const int drawn_height = std::max(1, static_cast<int>(image.height * scale));
    const int left = (side - drawn_width) / 2;
    const int top = (side - drawn_height) / 2;
    for (int y = 0; y < drawn_height; ++y) {
        const auto source_y =
            std::min<uint64_t>(image.height - 1, static_cast<uint64_t>(y / scale));
        for (int x = 0; x < drawn_width; ++x) {
            const auto source_x =
                std::min<uint64_t>(image.width - 1, static_cast<uint64_t>(x / scale));
            const uint8_t* p = &image.pixels[(source_y * image.width + source_x) * 4];
            out[(top + y) * side + left + x] =
                (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        }
    }
    HBITMAP mask = CreateBitmap(side, side, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(colour);
    DeleteObject(mask);
    return icon;
}

}  // namespace veltrum::platform::win32
