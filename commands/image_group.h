#pragma once

// The "image" group: images held natively in the calling web view's resource table, for menu
// icons. new stores the bytes unchanged (the byte count is compared with the size only where
// an image becomes an icon); rgba and size read them back; from_bytes and from_path always
// fail, because this program has no image decoders.

#include <cstdint>
#include <memory>
#include <string>

#include "bridge/command_group.h"
#include "commands/resource_table.h"

namespace veltrum::commands {

class Image final : public Resource {
public:
    Image(std::string rgba, uint32_t width, uint32_t height)
        : m_rgba(std::move(rgba)), m_width(width), m_height(height) {}

    // 4 bytes per pixel (red, green, blue, alpha), rows top to bottom.
    const std::string& rgba() const { return m_rgba; }
    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    // The byte count that the size asks for, computed without wrapping.
    uint64_t expected_byte_count() const { return uint64_t{m_width} * m_height * 4; }

private:
    std::string m_rgba;
    uint32_t m_width;
    uint32_t m_height;
};

inline constexpr const char* kFromBytesUnsupported =
    "Image.fromBytes is only available with support for the ICO or PNG image formats, which "
    "this program does not include";
inline constexpr const char* kFromPathUnsupported =
    "Image.fromPath is only available with support for the ICO or PNG image formats, which "
    "this program does not include";

bridge::CommandGroup make_image_group();

// The JSON text of a byte array, written directly: an image of many megabytes would cost many
// times its size as a JSON value.
std::string byte_array_json(const std::string& bytes);

}  // namespace veltrum::commands
