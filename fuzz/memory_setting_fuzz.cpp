// Feeds arbitrary memory settings (and machine sizes) to the setting's reading: the result is always
// the normal form, within the machine's memory, and reads back as itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "utils/memory_setting.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An odd first byte: the next eight give the machine's memory in KiB; the rest is the setting.
    std::optional<std::uint64_t> total_kib;
    std::size_t used = 0;
    if (size >= 9 && (data[0] & 1) != 0) {
        std::uint64_t value = 0;
        std::memcpy(&value, data + 1, sizeof value);
        total_kib = value;
        used = 9;
    } else if (size > 0) {
        used = 1;
    }
    const std::string setting(reinterpret_cast<const char*>(data + used), size - used);

    const std::string xmx = launcher::utils::format_xmx(setting, total_kib);
    const std::string digits = xmx.substr(0, xmx.size() - 1);
    if (!xmx.ends_with('M') || digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) std::abort();
    if (digits.size() > 1 && digits.front() == '0') std::abort();
    const auto mebibytes = launcher::utils::read_count(digits);
    if (!mebibytes || (total_kib && *mebibytes > *total_kib / 1024)) std::abort();
    if (launcher::utils::format_xmx(xmx, total_kib) != xmx) std::abort();
    return 0;
}
