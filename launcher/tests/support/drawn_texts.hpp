#pragma once

// Where the texts of a frame lie, for the window tests that check that a text fits its place:
// searches over the texts DrawnItems records with their places (DrawnItems::last_frame_placed_texts).

#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "support/drawn_items.hpp"

namespace test_support {

// Each drawing of `text` in the last frame: one text, or its lines one after the other in one
// window (blanks and line breaks aside), in the window `window` (its name, or the "###" identity it
// ends with) when given.
std::vector<std::vector<DrawnText>> find_all_drawn(const DrawnItems& items, std::string_view text, std::string_view window = {});
// The first of them; empty when the frame did not draw it.
std::vector<DrawnText> find_drawn(const DrawnItems& items, std::string_view text, std::string_view window = {});

// Whether the last frame drew `text` (see find_all_drawn) where it begins inside `area`, and each
// such drawing wholly inside it, none of it clipped away (a window's title and a label with the
// same text are told apart by where they begin); the failure says where the pieces lie.
::testing::AssertionResult drawn_inside(const DrawnItems& items, std::string_view text, const ImRect& area, std::string_view window = {});

// The part of the window `window` that holds its contents: the window less its padding.
ImRect content_rect(const ImGuiWindow& window);

}  // namespace test_support
