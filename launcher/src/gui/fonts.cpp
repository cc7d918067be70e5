#include "gui/fonts.hpp"

#include <cstddef>

extern "C" {
extern const unsigned char launcher_font_sans[], launcher_font_sans_end[];
extern const unsigned char launcher_font_oblique[], launcher_font_oblique_end[];
extern const unsigned char launcher_font_mono[], launcher_font_mono_end[];
}

namespace launcher::gui {

namespace {

constexpr float kRegularSize = 16.0F;
constexpr float kMonoSize = 15.0F;
constexpr float kLargeSize = 22.0F;

// Latin with Latin-1, Cyrillic, general punctuation, the gear sign "⚙" and the replacement character.
constexpr ImWchar kTextRanges[] = {
    0x0020, 0x00FF, 0x0400, 0x052F, 0x2000, 0x206F, 0x2116, 0x2116, 0x2699, 0x2699, 0xFFFD, 0xFFFD, 0,
};

void add(ImFontAtlas& atlas, const unsigned char* begin, const unsigned char* end, float size) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // static data: the atlas must not free it
    // ImGui takes a mutable pointer but only reads the data when the atlas does not own it.
    atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(begin), static_cast<int>(end - begin), size, &config,
                               kTextRanges);
}

}  // namespace

void add_fonts(ImFontAtlas& atlas) {
    add(atlas, launcher_font_sans, launcher_font_sans_end, kRegularSize);
    add(atlas, launcher_font_oblique, launcher_font_oblique_end, kRegularSize);
    add(atlas, launcher_font_mono, launcher_font_mono_end, kMonoSize);
    add(atlas, launcher_font_sans, launcher_font_sans_end, kLargeSize);
}

ImFont* font(FontStyle style) { return ImGui::GetIO().Fonts->Fonts[static_cast<int>(style)]; }

}  // namespace launcher::gui
