/*
 * Turns RGBA pixel bytes into square GDI bitmaps and icons. The bitmap routine checks the sizes,
 * creates a 32-bit DIB section and writes the scaled pixels straight into its memory. The icon
 * routine builds on it, asking for straight alpha, and pairs the result with a mask. Failure to
 * make the colour bitmap comes back as null from both.
 */
#include "platform/win32/win32_icon.h"

#include <algorithm>
#include <cstring>

namespace veltrum::platform::win32 {

HBITMAP make_bitmap(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, int side,
                    Alpha alpha) {
    // Widened before multiplying: in 32 bits, 65536 × 65536 would wrap to 0.
    const uint64_t expected = uint64_t{width} * height * 4;
    if (width == 0 || height == 0 || side <= 0 || rgba.size() != expected) {
        return nullptr;
    }
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = side;
    header.bV5Height = -side;  // rows from the top
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // These masks match the word packed in the loop below: opacity on top, then red, green, blue.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (bitmap == nullptr || bits == nullptr) {
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
        return nullptr;
    }
    // Nearest-neighbour scaling into the square, aspect kept: an icon is small, and this needs
    // no drawing context.
    auto* out = static_cast<uint32_t*>(bits);
    // The margins beside the drawn part are never written later, so they stay fully transparent.
    std::memset(out, 0, static_cast<std::size_t>(side) * side * 4);
    // The smaller ratio fits both sides: 64 × 32 into 16 gives 0.25, so 16 × 8 is drawn with top
    // at 4.
    const double scale =
        std::min(static_cast<double>(side) / width, static_cast<double>(side) / height);
    // A very thin image keeps one pixel: 1000 × 1 into 16 would otherwise have height 0.
    const int drawn_width = std::max(1, static_cast<int>(width * scale));
    const int drawn_height = std::max(1, static_cast<int>(height * scale));
    const int left = (side - drawn_width) / 2;
    const int top = (side - drawn_height) / 2;
    for (int y = 0; y < drawn_height; ++y) {
        const auto source_y = std::min<uint64_t>(height - 1, static_cast<uint64_t>(y / scale));
        for (int x = 0; x < drawn_width; ++x) {
            const auto source_x = std::min<uint64_t>(width - 1, static_cast<uint64_t>(x / scale));
            const uint8_t* p = &rgba[(source_y * width + source_x) * 4];
            uint32_t red = p[0];
            uint32_t green = p[1];
            uint32_t blue = p[2];
            const uint32_t opacity = p[3];
            if (alpha == Alpha::Premultiplied) {
                // Integer division rounds down: 200 at opacity 128 becomes 100.
                red = red * opacity / 255;
                green = green * opacity / 255;
                blue = blue * opacity / 255;
            }
            out[(top + y) * side + left + x] = (opacity << 24) | (red << 16) | (green << 8) | blue;
        }
    }
    return bitmap;
}

HICON make_icon(const RgbaImage& image, int side) {
    HBITMAP colour = make_bitmap(image.width, image.height, image.pixels, side, Alpha::Straight);
    if (colour == nullptr) {
        return nullptr;
    }
    HBITMAP mask = CreateBitmap(side, side, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not it
    // succeeded.
    DeleteObject(colour);
    DeleteObject(mask);
    return icon;
}

}  // namespace veltrum::platform::win32
