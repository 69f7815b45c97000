/*
 * Proves that the compiled-in window icon and the installed theme icons hold the same images as
 * icon.ico. The tests cut PNG images out of the icon file by its directory entries, then compare
 * them byte for byte with the theme files or, decoded to RGBA, with the context's pixels. The
 * decoder is written here on top of zlib, so the expected pixels are worked out apart from the
 * program.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/context.h"

namespace veltrum::app {
namespace {

// A file that cannot be opened gives an empty string, which the callers notice by size or by
// comparison. Binary mode keeps Windows from translating line ends inside the image data.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PNG stores its numbers high byte first: the bytes 0, 0, 0, 32 give 32. Each char goes through
// uint8_t first, since a signed char of 128 or more would otherwise spread its sign into the
// higher bits. The caller ensures that four bytes are there.
uint32_t big_endian(const std::string& bytes, std::size_t at) {
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

// The icon directory stores its numbers low byte first: 32, 0, 0, 0 gives 32.
uint32_t little_endian(const std::string& bytes, std::size_t at) {
    return uint32_t(uint8_t(bytes[at])) | (uint32_t(uint8_t(bytes[at + 1])) << 8) |
           (uint32_t(uint8_t(bytes[at + 2])) << 16) | (uint32_t(uint8_t(bytes[at + 3])) << 24);
}

// Decodes an 8-bit RGBA, non-interlaced PNG into its pixels, rows from the top.
std::vector<uint8_t> decode_png(const std::string& png, uint32_t& width, uint32_t& height) {
    std::string compressed;
    // The walk starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the
    // data and a 4-byte checksum, and the bound makes sure that length and type can be read.
    for (std::size_t at = 8; at + 8 <= png.size();) {
        uint32_t length = big_endian(png, at);
        std::string type = png.substr(at + 4, 4);
        if (type == "IHDR") {
            width = big_endian(png, at + 8);
            height = big_endian(png, at + 12);
            EXPECT_EQ(png[at + 16], 8);  // bit depth
            EXPECT_EQ(png[at + 17], 6);  // RGBA
        } else if (type == "IDAT") {
            // The image data is one zlib stream that may be cut across several chunks, so the
            // pieces are joined before inflating.
            compressed += png.substr(at + 8, length);
        }
        // The 12 bytes are length, type and checksum: the 13-byte header chunk at 8 is followed by
        // the next chunk at 33.
        at += 12 + length;
    }
    const std::size_t stride = std::size_t{width} * 4;
    // Each row has a filter byte in front. For 32 x 32 the stride is 128, so this holds 129 * 32 =
    // 4128 bytes and the pixels take 4096.
    std::vector<uint8_t> raw((stride + 1) * height);
    uLongf raw_size = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(compressed.data()),
                         compressed.size()),
              Z_OK);
    std::vector<uint8_t> pixels(stride * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        for (std::size_t x = 0; x < stride; ++x) {
            int value = raw[y * (stride + 1) + 1 + x];
            // The neighbours are bytes already decoded, which is why rows run downwards and bytes
            // to the right. Four bytes back is the same channel of the previous pixel, and
            // neighbours outside the image count as 0.
            int left = x >= 4 ? pixels[y * stride + x - 4] : 0;
            int up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
            int corner = (x >= 4 && y > 0) ? pixels[(y - 1) * stride + x - 4] : 0;
            int predictor = 0;
            switch (filter) {
                case 1:
                    predictor = left;
                    break;
                case 2:
                    predictor = up;
                    break;
                case 3:
                    predictor = (left + up) / 2;
                    break;
                case 4: {
                    // Takes the neighbour nearest to left + up - corner, with ties going to left,
                    // then up. For left 10, up 20, corner 12 the estimate is 18, the distances are
                    // 8, 2 and 6, and up is chosen.
                    int p = left + up - corner;
                    int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - corner);
                    predictor = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : corner);
                    break;
                }
                default:
                    break;
            }
            // The sum wraps at 256, as the format requires: 250 + 10 gives 4.
            pixels[y * stride + x] = static_cast<uint8_t>(value + predictor);
        }
    }
    return pixels;
}

TEST(DefaultWindowIcon, IsTheFirstImageOfTheShippedIconFile) {
    const std::string ico = read_file(VELTRUM_SOURCE_DIR "/resources/icons/icon.ico");
    ASSERT_GE(ico.size(), 22u);
    // Six images, 32 x 32 first, then 16, 24, 48, 64 and 256, each PNG-compressed.
    ASSERT_EQ(ico[4], 6);
    // The size byte cannot hold 256, so the format writes it as 0.
    const uint8_t sizes[] = {32, 16, 24, 48, 64, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(uint8_t(ico[6 + 16 * i]), sizes[i]);
    }
    // Within a 16-byte entry, which follows the 6-byte file header, the image's length is at 8 and
    // its offset from the start of the file at 12.
    const uint32_t length = little_endian(ico, 6 + 8);
    const uint32_t offset = little_endian(ico, 6 + 12);
    const std::string first = ico.substr(offset, length);
    ASSERT_EQ(first.substr(1, 3), "PNG");

    uint32_t width = 0;
    uint32_t height = 0;
    auto pixels = decode_png(first, width, height);
    auto context = create_application_context(platform::PlatformTraits{});
    ASSERT_TRUE(context.context);
    const auto& icon = context.context->default_window_icon;
    EXPECT_EQ(width, 32u);
    EXPECT_EQ(height, 32u);
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.pixels.size(), 4096u);
    EXPECT_EQ(pixels, icon.pixels);
    // The corners are fully transparent.
    for (std::size_t corner :
         {std::size_t{0}, std::size_t{31}, std::size_t{992}, std::size_t{1023}}) {
        // The pixel indexes are row * 32 + column, so 992 is the start of the last row, and + 3
        // selects the alpha byte.
        EXPECT_EQ(icon.pixels[corner * 4 + 3], 0) << corner;
    }
}

// The icons that `cmake --install` puts into the hicolor theme come from the same drawing: at
// the sizes that icon.ico also holds, each file is that image byte for byte, and the 32 x 32 one
// is the window's compiled-in icon.
TEST(DefaultWindowIcon, HicolorIconsAreTheSameDrawing) {
    const std::string ico = read_file(VELTRUM_SOURCE_DIR "/resources/icons/icon.ico");
    ASSERT_GE(ico.size(), 6u + 16 * 6);
    auto context = create_application_context(platform::PlatformTraits{});
    ASSERT_TRUE(context.context);
    for (int i = 0; i < 6; ++i) {
        const uint32_t size = uint8_t(ico[6 + 16 * i]) == 0 ? 256 : uint8_t(ico[6 + 16 * i]);
        const std::string path = std::string(VELTRUM_SOURCE_DIR "/resources/icons/hicolor/") +
                                 std::to_string(size) + "x" + std::to_string(size) +
                                 "/apps/no.kestrelwerk.veltrum.png";
        const std::string png = read_file(path);
        const uint32_t length = little_endian(ico, 6 + 16 * i + 8);
        const uint32_t offset = little_endian(ico, 6 + 16 * i + 12);
        // A missing theme file reads as empty and fails here, with its path in the message.
        EXPECT_EQ(png, ico.substr(offset, length)) << path;
        if (size == 32) {
            uint32_t width = 0;
            uint32_t height = 0;
            EXPECT_EQ(decode_png(png, width, height), context.context->default_window_icon.pixels);
        }
    }
}

}  // namespace
}  // namespace veltrum::app
