/*
 * Checks the parts of the interface that need no real window: glyphs in the loaded fonts, icon
 * signs in labels and as drawn shapes, and the queue that carries window commands from tasks. The
 * font and drawing tests hold a HeadlessImGui for as long as they call ImGui, and open a frame
 * before they ask for the current font or draw. The GuiContext test needs neither, as a counter
 * stands in for the window's wake-up.
 */
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>  // ImTextCharFromUtf8

#include "gui/fonts.hpp"
#include "tasks/gui_context.hpp"
#include "gui/icons.hpp"
#include "support/headless_imgui.hpp"

namespace {

using namespace launcher::gui;
using namespace launcher::tasks;

// Every code point of a UTF-8 text, as the toolkit decodes it.
std::vector<ImWchar> code_points(std::string_view text) {
    std::vector<ImWchar> out;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        unsigned int c = 0;
        // The decoder returns the number of bytes it used (1 for "A", 2 for "Ё", 3 for "…"), so p
        // lands on the next character.
        p += ImTextCharFromUtf8(&c, p, end);
        out.push_back(static_cast<ImWchar>(c));
    }
    return out;
}

TEST(Fonts, EveryFontHasLatinAndCyrillicAndTheRegularOnesTheGear) {
    test_support::HeadlessImGui imgui;
    ASSERT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 4);
    ImGui::NewFrame();
    EXPECT_EQ(ImGui::GetFont(), font(FontStyle::Regular));  // the first font is the default
    ImGui::EndFrame();
    EXPECT_GT(font(FontStyle::Large)->FontSize, font(FontStyle::Regular)->FontSize);
    for (const FontStyle style : {FontStyle::Regular, FontStyle::Oblique, FontStyle::Mono, FontStyle::Large}) {
        SCOPED_TRACE(static_cast<int>(style));
        for (const ImWchar c : code_points("Az09…Ёё Загрузка файлов... Выберите версию: №")) {
            // FindGlyph would hand back the fallback glyph for a missing character; this variant
            // returns null, so a gap in the font shows.
            EXPECT_NE(font(style)->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << c;
        }
    }
    EXPECT_NE(font(FontStyle::Regular)->FindGlyphNoFallback(0x2699), nullptr);  // ⚙
    EXPECT_NE(font(FontStyle::Large)->FindGlyphNoFallback(0x2699), nullptr);
}

TEST(Icons, SplitsALeadingSignFromTheText) {
    struct Case {
        std::string_view label;
        std::optional<Icon> icon;
        std::string_view rest;
    };
    const std::vector<Case> cases{
        {"📂", Icon::Folder, ""},
        {"🔄", Icon::Refresh, ""},
        {"🌐 Русский", Icon::Globe, " Русский"},
        {"Launch", std::nullopt, "Launch"},
        {"x🌐", std::nullopt, "x🌐"},  // only a leading sign is an icon
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // The rest keeps the space after the sign, so sign and rest together still make up the
        // whole label.
        const IconLabel split = split_icon_label(c.label);
        EXPECT_EQ(split.icon, c.icon) << c.label;
        EXPECT_EQ(split.rest, c.rest) << c.label;
    }
}

TEST(Icons, EachIconStaysInsideItsSquare) {
    test_support::HeadlessImGui imgui;
    ImGui::NewFrame();
    ImGui::Begin("icons");
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImVec2 min(100, 50);
    constexpr float kSize = 16;
    for (const Icon icon : {Icon::Folder, Icon::Refresh, Icon::Globe}) {
        SCOPED_TRACE(static_cast<int>(icon));
        // The window may have vertices of its own in the list already; those from this index on
        // are the icon's. With min (100, 50) and size 16 they must lie within 99 to 117 across and
        // 49 to 67 down.
        const int before = list.VtxBuffer.Size;
        draw_icon(list, icon, min, kSize, IM_COL32_WHITE);
        ASSERT_GT(list.VtxBuffer.Size, before);
        for (int i = before; i < list.VtxBuffer.Size; ++i) {
            const ImVec2 p = list.VtxBuffer[i].pos;
            // A stroke's anti-aliased fringe may reach a point beyond the square.
            EXPECT_GE(p.x, min.x - 1);
            EXPECT_LE(p.x, min.x + kSize + 1);
            EXPECT_GE(p.y, min.y - 1);
            EXPECT_LE(p.y, min.y + kSize + 1);
        }
    }
    // Buttons and combos with a sign lay out room for it before their text.
    EXPECT_FALSE(icon_button("📂"));
    const float icon_only = ImGui::GetItemRectSize().x;
    EXPECT_GE(icon_only, ImGui::GetFontSize());
    EXPECT_FALSE(icon_button("🌐 English"));
    EXPECT_GT(ImGui::GetItemRectSize().x, icon_only + ImGui::CalcTextSize("English").x);
    EXPECT_FALSE(begin_icon_combo("##lang", "🌐 English"));
    ImGui::End();
    ImGui::Render();
}

TEST(GuiContext, QueuesCommandsInOrderAndWakesTheWindowForEachRequest) {
    std::atomic<int> wakes = 0;
    const GuiContext context([&] { ++wakes; });
    const GuiContext copy = context;  // a task's copy shares the queue
    copy.send(SetInnerSize{670, 450});
    context.send(SetResizable{false});
    copy.request_repaint();
    // Two commands and one repaint: sending a command wakes the window as well, while a repaint
    // adds nothing to the queue.
    EXPECT_EQ(wakes, 3);
    EXPECT_EQ(context.take_commands(), (std::vector<WindowCommand>{SetInnerSize{670, 450}, SetResizable{false}}));
    EXPECT_TRUE(context.take_commands().empty());

    // Once the window is gone, requests no longer wake anything.
    context.detach();
    // detach was called on the original, yet its copy falls silent too, so the wake-up is shared
    // state like the queue.
    copy.request_repaint();
    copy.send(SetVisible{true});
    EXPECT_EQ(wakes, 3);
}

}  // namespace
