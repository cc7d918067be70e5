#pragma once

#include <string>
#include <string_view>

namespace shared::utils {

// Whether `text` is well-formed UTF-8 (what reading a file "as text" requires).
bool is_valid_utf8(std::string_view text);

// `bytes` as UTF-8 text: every maximal ill-formed subsequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace shared::utils
