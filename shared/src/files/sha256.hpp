#pragma once

#include <string>
#include <string_view>

#include "error/result.hpp"

namespace shared::files {

// The SHA-256 of `bytes` as 64 lower-case hexadecimal characters.
Result<std::string> sha256_hex(std::string_view bytes);

}  // namespace shared::files
