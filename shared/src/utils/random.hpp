#pragma once

// Uniformly random choices from a cryptographically strong generator (OpenSSL's, seeded from the
// operating system's entropy source).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "error/result.hpp"

namespace shared::utils {

enum class RandomError { NoRandomBytes };

constexpr std::string_view error_message(RandomError error) {
    switch (error) {
        case RandomError::NoRandomBytes: return "The system gave no random bytes";
    }
    return "";
}

// Uniform integers below a bound, drawn from a byte source without modulo bias: a draw from the
// short range that would favour the small results is thrown away and drawn again.
class RandomIndices {
public:
    // Fills the buffer with random bytes, or fails.
    using Source = std::function<Status(std::span<std::uint8_t>)>;

    // OpenSSL's generator.
    RandomIndices();
    explicit RandomIndices(Source source) : source_(std::move(source)) {}

    // A uniform integer in [0, bound); `bound` must not be 0.
    Result<std::uint64_t> below(std::uint64_t bound);

private:
    Source source_;
};

// Puts `items` into a uniformly random order (Fisher–Yates), or fails without a complete shuffle
// when the source does.
template <class T>
Status shuffle(std::vector<T>& items, RandomIndices& random) {
    for (std::size_t count = items.size(); count > 1; --count) {
        const std::uint64_t pick = TRY(random.below(count));
        std::swap(items[count - 1], items[static_cast<std::size_t>(pick)]);
    }
    return {};
}

}  // namespace shared::utils
