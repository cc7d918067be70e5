#pragma once

// Where the texts of a frame lie, for the window tests that check that a text fits its place:
// every text the toolkit puts into a draw list (labels, buttons, wrapped labels, and the texts a
// widget draws itself: links, status boxes, big buttons) with the rectangle it takes as laid out
// and the clip rectangle it was drawn under. The draw list's text function is wrapped at link time
// (see the test CMakeLists), as DrawnItems' functions are; this recording is installed on one
// toolkit context and keeps the last finished frame.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace test_support {

struct DrawnText {
    std::string window;  // the name of the window whose draw list it went into
    std::string text;
    ImRect rect;  // the whole text as laid out (all its lines)
    ImRect clip;  // the part of the screen the draw list shows
};

class DrawnTexts {
public:
    explicit DrawnTexts(ImGuiContext* context);
    ~DrawnTexts();
    DrawnTexts(const DrawnTexts&) = delete;
    DrawnTexts& operator=(const DrawnTexts&) = delete;

    // The recording of the current context, if it has one.
    static DrawnTexts* current();

    const std::vector<DrawnText>& last_frame() const { return finished_; }

    // Each drawing of `text` in the last frame: one text, or its lines one after the other in one
    // window (blanks and line breaks aside), in the window `window` (its name, or the "###" identity
    // it ends with) when given.
    std::vector<std::vector<DrawnText>> find_all(std::string_view text, std::string_view window = {}) const;
    // The first of them; empty when the frame did not draw it.
    std::vector<DrawnText> find(std::string_view text, std::string_view window = {}) const;

    // Called by the wrapper.
    void text_added(const ImDrawList& list, const ImFont* font, float size, const ImVec2& position, const char* text,
                    const char* text_end, float wrap_width, const ImVec4* fine_clip);

private:
    static void on_new_frame(ImGuiContext* context, ImGuiContextHook* hook);
    static void on_end_frame(ImGuiContext* context, ImGuiContextHook* hook);

    ImGuiContext* context_;
    ImGuiID new_frame_hook_ = 0;
    ImGuiID end_frame_hook_ = 0;
    std::vector<DrawnText> drawing_;
    std::vector<DrawnText> finished_;
};

// Whether the last frame drew `text` (see DrawnTexts::find_all) where it begins inside `area`, and
// each such drawing wholly inside it, none of it clipped away (a window's title and a label with the
// same text are told apart by where they begin); the failure says where the pieces lie.
::testing::AssertionResult drawn_inside(const DrawnTexts& texts, std::string_view text, const ImRect& area, std::string_view window = {});

// The part of the window `window` that holds its contents: the window less its padding.
ImRect content_rect(const ImGuiWindow& window);

}  // namespace test_support
