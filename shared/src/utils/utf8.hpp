#pragma once

#include <string>
#include <string_view>

namespace shared::utils {

// Whether `text` is well-formed UTF-8 (what reading a file "as text" requires).
bool is_valid_utf8(std::string_view text);

// `bytes` as UTF-8 text: every maximal ill-formed subsequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// `text` (valid UTF-8) without the leading and trailing Unicode white space (the White_Space
// property: ASCII blanks and line ends, U+0085, U+00A0, U+2028, U+3000 and the like).
std::string_view trim_white_space(std::string_view text);

}  // namespace shared::utils
