#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace launcher::gui {

// An RGBA picture with 8 bits per channel, the top row first.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

// Decodes a PNG (or another format stb_image reads) into RGBA with 8 bits per channel, whatever
// the picture's own layout; none when the bytes are no picture.
std::optional<RgbaImage> decode_image(std::span<const std::uint8_t> bytes);

}  // namespace launcher::gui
