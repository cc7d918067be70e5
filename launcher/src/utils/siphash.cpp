/*
 * Computes a keyed 64-bit hash over a byte span. The key seeds four state words, each eight-byte
 * block is mixed in with one round, and a last block carries the leftover bytes and the length
 * before three closing rounds fold the state into one number.
 */
#include "utils/siphash.hpp"

#include <bit>

namespace launcher::utils {

namespace {

struct State {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void compress(std::uint64_t block) {
        v3 ^= block;
        round();
        v0 ^= block;
    }
};

// Up to eight bytes as a little-endian number.
std::uint64_t little_endian(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    // Bytes 01 02 give 0x0201 on any machine; more than eight bytes would shift past the word.
    for (std::size_t i = 0; i < bytes.size(); ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
    return value;
}

}  // namespace

std::uint64_t siphash13(std::span<const std::uint8_t> data, std::uint64_t k0, std::uint64_t k1) {
    State state{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
    // For 20 bytes this is 16: two whole blocks, then a last one with four bytes and 20 in its top
    // byte. Empty input still gets that last block.
    const std::size_t full = data.size() / 8 * 8;
    for (std::size_t offset = 0; offset < full; offset += 8) state.compress(little_endian(data.subspan(offset, 8)));
    // The last block: the remaining bytes, and the length's low byte on top.
    state.compress(little_endian(data.subspan(full)) | (std::uint64_t{data.size() & 0xff} << 56));
    state.v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) state.round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

}  // namespace launcher::utils
