#include "utils/random.hpp"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <array>
#include <cstring>

namespace shared::utils {

namespace {

Status openssl_random_bytes(std::span<std::uint8_t> buffer) {
    if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) == 1) return {};
    std::array<char, 256> reason{};
    ERR_error_string_n(ERR_get_error(), reason.data(), reason.size());
    return Error(RandomError::NoRandomBytes).caused_by(Error(reason.data()));
}

}  // namespace

RandomIndices::RandomIndices() : source_(openssl_random_bytes) {}

Result<std::uint64_t> RandomIndices::below(std::uint64_t bound) {
    // 2^64 mod bound: the draws below it would make the first results of x % bound more likely.
    const std::uint64_t biased = (0 - bound) % bound;
    for (;;) {
        std::array<std::uint8_t, sizeof(std::uint64_t)> bytes{};
        TRY(source_(bytes));
        std::uint64_t draw = 0;
        std::memcpy(&draw, bytes.data(), bytes.size());
        if (draw >= biased) return draw % bound;
    }
}

}  // namespace shared::utils
