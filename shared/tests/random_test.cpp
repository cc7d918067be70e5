#include "utils/random.hpp"

#include <cstring>
#include <deque>
#include <map>
#include <numeric>

#include <gtest/gtest.h>

namespace shared::utils {
namespace {

// A source that hands out the given 64-bit draws in turn, counting them.
struct ScriptedDraws {
    std::deque<std::uint64_t> draws;
    int taken = 0;

    RandomIndices::Source source() {
        return [this](std::span<std::uint8_t> buffer) -> Status {
            EXPECT_EQ(buffer.size(), sizeof(std::uint64_t));
            if (draws.empty()) return Error("script ran out");
            std::memcpy(buffer.data(), &draws.front(), sizeof(std::uint64_t));
            draws.pop_front();
            ++taken;
            return {};
        };
    }
};

TEST(RandomIndices, DrawsFromTheShortBiasedRangeAreThrownAway) {
    struct Case {
        std::uint64_t bound;
        std::deque<std::uint64_t> draws;
        std::uint64_t expected;
        int taken;
    };
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    const Case cases[] = {
        {1, {12345}, 0, 1},
        {3, {0, 7}, 1, 2},  // 2^64 mod 3 = 1: only 0 is thrown away
        {3, {1}, 1, 1},
        // 2^64 mod (2^63 + 1) = 2^63 - 1: every draw below that would make small results twice as likely.
        {kHalf + 1, {5, kHalf - 2, kHalf + 3}, 2, 3},
        {kHalf + 1, {kHalf - 1}, kHalf - 1, 1},
    };
    for (const Case& c : cases) {
        ScriptedDraws script{c.draws};
        RandomIndices random(script.source());
        const auto drawn = random.below(c.bound);
        ASSERT_TRUE(drawn.ok()) << c.bound;
        EXPECT_EQ(*drawn, c.expected) << c.bound;
        EXPECT_EQ(script.taken, c.taken) << c.bound;
    }
}

TEST(Shuffle, ReachesEveryOrderFromTheSystemsGenerator) {
    RandomIndices random;
    std::map<std::vector<int>, int> seen;
    for (int round = 0; round < 600; ++round) {
        std::vector<int> items{1, 2, 3};
        ASSERT_TRUE(shuffle(items, random).ok());
        ++seen[items];
    }
    // Each of the six orders is expected 100 times; missing one has a chance of about 1e-47.
    EXPECT_EQ(seen.size(), 6U);
    std::vector<int> many(1000);
    std::iota(many.begin(), many.end(), 0);
    std::vector<int> shuffled = many;
    ASSERT_TRUE(shuffle(shuffled, random).ok());
    EXPECT_NE(shuffled, many);
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, many);
}

TEST(Shuffle, ASourceWithoutBytesIsAnError) {
    RandomIndices random([](std::span<std::uint8_t>) -> Status { return Error(RandomError::NoRandomBytes); });
    std::vector<int> items{1, 2};
    const Status shuffled = shuffle(items, random);
    ASSERT_FALSE(shuffled.ok());
    EXPECT_TRUE(shuffled.error().is(RandomError::NoRandomBytes));
    std::vector<int> single{1};
    EXPECT_TRUE(shuffle(single, random).ok());  // nothing to draw for
}

}  // namespace
}  // namespace shared::utils
