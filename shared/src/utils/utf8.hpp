#pragma once

#include <string>
#include <string_view>

namespace shared::utils {

// `bytes` as UTF-8 text: every maximal ill-formed subsequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace shared::utils
