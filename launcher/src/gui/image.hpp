#pragma once

#include <cstdint>
#include <vector>

namespace launcher::gui {

// An RGBA picture with 8 bits per channel, the top row first.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

}  // namespace launcher::gui
