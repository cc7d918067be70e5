#pragma once

#include <string_view>

namespace launcher::gui {

// Moves the cursor so that an item `width` points wide is centred in the space left on the line.
void centre_next_item(float width);

// A label centred on its own line, broken into lines (each centred) where it is wider than the
// space left.
void centred_text(std::string_view text);

// A button centred on its own line; true when it was clicked.
bool centred_button(std::string_view label);

}  // namespace launcher::gui
