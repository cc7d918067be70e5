#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shared::files {

// Bytes as lower-case hexadecimal text, two characters per byte.
inline std::string lower_hex(const unsigned char* bytes, std::size_t length) {
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace shared::files
