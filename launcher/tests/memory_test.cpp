/*
 * Pins how a memory setting becomes whole mebibytes with an M suffix, how a machine size in
 * kibibytes caps the result, and that the machine's own figure is the platform's byte count
 * divided by 1024. The first two tests pass the size in by hand, so their results don't depend on
 * the machine.
 */
#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "utils/memory.hpp"

namespace launcher::utils {
namespace {

TEST(FormatXmx, NormalisesSettingsToMebibytes) {
    struct Case {
        std::optional<std::string> setting;
        std::string expected;
    };
    // A bare number counts as mebibytes, and letters after the first unit letter change nothing:
    // 8gG reads as 8G, and 8 * 1024 gives 8192M.
    const Case cases[] = {
        {std::nullopt, "4096M"}, {"", "4096M"}, {"G", "4096M"}, {"4 G", "4096M"}, {"1.5G", "4096M"},
        {"-1", "4096M"}, {"abc", "4096M"}, {"+", "4096M"}, {"18446744073709551616", "4096M"},
        {"18014398509481984G", "4096M"},  // 2^54 GiB does not fit in mebibytes
        {"8G", "8192M"}, {"8g", "8192M"}, {"8gG", "8192M"},
        {"2048m", "2048M"}, {"2048", "2048M"}, {"+2048", "2048M"}, {"2048mM", "2048M"}, {"0", "0M"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_xmx(c.setting, std::nullopt), c.expected) << c.setting.value_or("<none>");
}

TEST(FormatXmx, CapsAtTheMachinesMemory) {
    constexpr std::uint64_t kEightGibibytesInKib = 8388608;
    EXPECT_EQ(format_xmx("16G", kEightGibibytesInKib), "8192M");
    EXPECT_EQ(format_xmx("20000", kEightGibibytesInKib), "8192M");
    EXPECT_EQ(format_xmx(std::nullopt, kEightGibibytesInKib), "4096M");
    EXPECT_EQ(format_xmx("16G", 1048575), "1023M");  // the remainder is dropped
}

TEST(TotalMemory, IsTheSystemsFigureInKibibytes) {
    const auto bytes = shared::platform::total_memory_bytes();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(total_memory(), *bytes / 1024);
}

}  // namespace
}  // namespace launcher::utils
