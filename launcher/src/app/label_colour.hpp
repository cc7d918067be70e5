#pragma once

#include <cstdint>
#include <string>

namespace launcher::app {

// A text colour: red, green, blue and alpha from 0 to 255, as stored: the colour values are
// already multiplied by the alpha. What shows is the colour plus the background under it times
// (1 - alpha / 255), each channel at most 255; an opaque colour shows as it is.
struct LabelColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    bool operator==(const LabelColour&) const = default;
};

// A label's colour on a light and on a dark theme.
struct ThemeColours {
    LabelColour light;
    LabelColour dark;

    constexpr LabelColour pick(bool dark_theme) const { return dark_theme ? dark : light; }
};

// The status labels' colours.
// Success: the same half-transparent green on both themes.
inline constexpr ThemeColours kGreen{{64, 254, 0, 128}, {64, 254, 0, 128}};
inline constexpr ThemeColours kRed{{128, 0, 0}, {255, 0, 0}};
inline constexpr ThemeColours kYellow{{128, 128, 0}, {255, 255, 0}};
inline constexpr ThemeColours kPaleYellow{{128, 128, 0}, {255, 255, 224}};
inline constexpr ThemeColours kBlue{{0, 0, 128}, {0, 0, 255}};
inline constexpr ThemeColours kCyan{{0, 128, 128}, {173, 216, 230}};
inline constexpr ThemeColours kMagenta{{128, 0, 128}, {255, 0, 255}};

// A text and the colour to draw it in.
struct ColouredText {
    std::string text;
    LabelColour colour;
    bool operator==(const ColouredText&) const = default;
};

}  // namespace launcher::app
