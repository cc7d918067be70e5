#pragma once

#include <string>
#include <string_view>

namespace shared::utils {

// A text in double quotes for diagnostic messages: quotes, backslashes and control characters
// escaped ("\n", "\0", "\u{1b}"), every other byte unchanged, so the text reads as one line.
std::string quote_debug(std::string_view text);

}  // namespace shared::utils
