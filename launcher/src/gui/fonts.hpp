#pragma once

#include <imgui.h>

namespace launcher::gui {

// The window's fonts, all DejaVu embedded in the program, in the atlas in this order.
enum class FontStyle {
    Regular,  // the default font: Latin, Cyrillic and the gear sign
    Oblique,
    Mono,
    Large,  // the regular face at a larger size, for big buttons
};

// Adds the fonts to the atlas (Regular first, so it is the default). The atlas keeps pointers to
// the embedded data and never frees it.
void add_fonts(ImFontAtlas& atlas);

// A font of the current context's atlas, as added by add_fonts.
ImFont* font(FontStyle style);

}  // namespace launcher::gui
