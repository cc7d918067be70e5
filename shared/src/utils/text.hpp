#pragma once

#include <string>
#include <string_view>

namespace shared::utils {

// `bytes` as UTF-8 text: every maximal ill-formed subsequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// A debug rendering of `text` for messages: in double quotes, with backslashes, double quotes
// and control characters escaped by a backslash ("\n", "\t", "\u{1b}", ...).
std::string debug_quoted(std::string_view text);

}  // namespace shared::utils
