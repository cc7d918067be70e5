#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace launcher::gui {

// Moves the cursor so that an item `width` points wide is centred in the space left on the line.
void centre_next_item(float width);

// The end of the UTF-8 character that begins at `at` (one byte for a byte that begins none).
const char* next_character(const char* at, const char* end);

using LineCallback = std::function<void(const char*, const char*)>;

// Calls `line` with each line that the current font's word wrap makes of [begin, end) within
// `width` points: a line holds at least one whole character, and none begins with the blank it
// broke at.
void for_each_wrapped_line(const char* begin, const char* end, float width, const LineCallback& line);

// Calls `line` with each line of a link (a text without blanks) in the current font within `width`
// points: a line ends after the last "/", "?", "&" or "=" that fits, however short that leaves it,
// so no name or value is split where a separator comes before it on the line. Only a line with no
// separator (a run longer than a whole line) is filled to the edge. A line holds at least one
// whole character; a `width` of 0 or less keeps the link on one line.
void for_each_link_line(const char* begin, const char* end, float width, const LineCallback& line);

// `text` (a link or a path) with a line break where for_each_link_line breaks it in the current
// font within `width` points.
std::string broken_like_a_link(std::string_view text, float width);

// A label centred on its own line, broken into lines (each centred) where it is wider than the
// space left.
void centred_text(std::string_view text);

// A button centred on its own line; true when it was clicked.
bool centred_button(std::string_view label);

}  // namespace launcher::gui
