#pragma once

#include <optional>
#include <string_view>

#include <imgui.h>

namespace launcher::gui {

// Signs the window shows that lie outside the fonts' 16-bit glyph range; they are drawn as small
// vector pictures, while the states keep the texts ("📂", "🔄", "🌐").
enum class Icon { Folder, Refresh, Globe };

// A label split into a leading sign and the text after it (blank included).
struct IconLabel {
    std::optional<Icon> icon;
    std::string_view rest;
};

IconLabel split_icon_label(std::string_view label);

// Draws `icon` into the square with top-left corner `min` and side `size`.
void draw_icon(ImDrawList& draw_list, Icon icon, ImVec2 min, float size, ImU32 color);

// A button whose label may start with one of the signs; other labels make a plain button.
bool icon_button(std::string_view label);

// BeginCombo whose preview text may start with one of the signs.
bool begin_icon_combo(const char* id, std::string_view preview);

}  // namespace launcher::gui
