#pragma once

#include <functional>
#include <string_view>

namespace launcher::gui {

// Moves the cursor so that an item `width` points wide is centred in the space left on the line.
void centre_next_item(float width);

// Calls `line` with each line that the current font's word wrap makes of [begin, end) within
// `width` points: a line holds at least one character, and none begins with the blank it broke at.
void for_each_wrapped_line(const char* begin, const char* end, float width, const std::function<void(const char*, const char*)>& line);

// A label centred on its own line, broken into lines (each centred) where it is wider than the
// space left.
void centred_text(std::string_view text);

// A button centred on its own line; true when it was clicked.
bool centred_button(std::string_view label);

}  // namespace launcher::gui
