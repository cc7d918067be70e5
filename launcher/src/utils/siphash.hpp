#pragma once

#include <cstdint>
#include <span>

namespace launcher::utils {

// SipHash-1-3 (one compression round per 8-byte block, three finalisation rounds) of `data` with
// the 128-bit key (k0, k1).
std::uint64_t siphash13(std::span<const std::uint8_t> data, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace launcher::utils
