/*
 * Turns a memory setting into mebibytes and caps it. The last letter picks the unit, the digits
 * before it go through the strict count reader, and whatever cannot be read leaves the default in
 * place.
 */
#include "utils/memory_setting.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

namespace launcher::utils {

namespace {

constexpr std::uint64_t kDefaultMebibytes = 4096;

}  // namespace

std::optional<std::uint64_t> read_count(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checks before multiplying, so nothing wraps: after 1844674407370955161 a digit 5 still
        // fits and gives the 64-bit maximum, a 6 is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

namespace {

// Removes a whole run of the letters: "8GG" reads as 8, and "G" alone leaves an empty text, which
// is no count.
std::string_view trim_trailing(std::string_view text, std::string_view letters) {
    while (!text.empty() && letters.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
    return text;
}

// The setting in mebibytes, or nothing when it cannot be read.
std::optional<std::uint64_t> read_mebibytes(std::string_view setting) {
    // Needs a non-empty setting; format_xmx checks that first.
    const char last = setting.back();
    if (last == 'G' || last == 'g') {
        const auto gibibytes = read_count(trim_trailing(setting, "Gg"));
        // A count that does not fit in mebibytes is as unreadable as one beyond 64 bits.
        if (!gibibytes || *gibibytes > std::numeric_limits<std::uint64_t>::max() / 1024) return std::nullopt;
        return *gibibytes * 1024;
    }
    if (last == 'M' || last == 'm') return read_count(trim_trailing(setting, "Mm"));
    return read_count(setting);
}

}  // namespace

std::string format_xmx(const std::optional<std::string>& setting, std::optional<std::uint64_t> total_memory_kib) {
    std::uint64_t mebibytes = kDefaultMebibytes;
    if (setting && !setting->empty()) {
        if (const auto value = read_mebibytes(*setting)) mebibytes = *value;
    }
    // The cap covers the default as well: with 2097152 KiB of memory, an unset value becomes
    // "2048M".
    if (total_memory_kib) mebibytes = std::min(mebibytes, *total_memory_kib / 1024);
    return std::to_string(mebibytes) + "M";
}

}  // namespace launcher::utils
