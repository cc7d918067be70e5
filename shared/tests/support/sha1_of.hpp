#pragma once

#include <string>
#include <string_view>

#include "files/sha1.hpp"

namespace test_support {

// The SHA-1 of `bytes` as 40 lower-case hexadecimal characters.
inline std::string sha1_of(std::string_view bytes) {
    auto digest = shared::files::Sha1::create().value();
    digest.update(bytes);
    return digest.hex_digest();
}

}  // namespace test_support
