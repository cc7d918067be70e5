#pragma once

#include <cstdint>
#include <string>

namespace launcher::app {

// A text colour: red, green, blue and alpha from 0 to 255, the alpha not premultiplied.
struct LabelColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    bool operator==(const LabelColour&) const = default;
};

// A text and the colour to draw it in.
struct ColouredText {
    std::string text;
    LabelColour colour;
    bool operator==(const ColouredText&) const = default;
};

}  // namespace launcher::app
