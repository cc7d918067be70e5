/*
 * Converts between the slider's position, mebibytes and the stored memory setting. Position 0
 * stands for 512 MiB and 1 for 512 plus the span, so callers must use the same span in both
 * directions. Going to a setting rounds to a step of 512; coming back does not.
 */
#include "app/settings.hpp"

#include <algorithm>
#include <cmath>

#include "utils/memory.hpp"

namespace launcher::app {

namespace {

constexpr std::uint64_t kMinimumMebibytes = 512;
constexpr std::uint64_t kUnknownSpan = 65024;
constexpr std::uint64_t kDefaultMebibytes = 4096;

// Subtracts as doubles, so a value under 512 gives a negative position instead of wrapping around.
double position_of(std::uint64_t mebibytes, std::uint64_t span) {
    return (static_cast<double>(mebibytes) - static_cast<double>(kMinimumMebibytes)) / static_cast<double>(span);
}

}  // namespace

std::uint64_t memory_span(std::optional<std::uint64_t> total_memory_kib) {
    if (!total_memory_kib) return kUnknownSpan;
    const std::uint64_t mebibytes = *total_memory_kib / 1024;
    // A machine with less than 512 MiB still gets a slider that divides by something.
    return mebibytes > kMinimumMebibytes ? mebibytes - kMinimumMebibytes : 1;
}

std::uint64_t slider_mebibytes(double position, std::uint64_t span) {
    // A negative double must not reach the unsigned cast below, where its result is undefined.
    const double exact = std::max(0.0, position * static_cast<double>(span) + static_cast<double>(kMinimumMebibytes));
    const auto whole = static_cast<std::uint64_t>(std::floor(exact));
    // With a span of 15872 and position 0.5, whole is 8448; adding 256 and dividing gives 17
    // steps, so 8704.
    return (whole + kMinimumMebibytes / 2) / kMinimumMebibytes * kMinimumMebibytes;
}

std::string slider_setting(double position, std::uint64_t span) { return std::to_string(slider_mebibytes(position, span)) + "M"; }

double slider_position_of_setting(const std::optional<std::string>& setting, std::uint64_t span) {
    std::string_view text = setting ? std::string_view(*setting) : std::string_view("4096");
    while (text.ends_with('M')) text.remove_suffix(1);
    return position_of(utils::read_count(text).value_or(kDefaultMebibytes), span);
}

double slider_position_of_typed(std::string_view typed, std::uint64_t span, std::optional<std::uint64_t> total_memory_kib) {
    std::string setting = utils::format_xmx(std::string(typed), total_memory_kib);
    setting.pop_back();  // the "M" every formatted setting ends with
    return std::clamp(position_of(utils::read_count(setting).value_or(kDefaultMebibytes), span), 0.0, 1.0);
}

}  // namespace launcher::app
