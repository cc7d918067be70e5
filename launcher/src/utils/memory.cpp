#include "utils/memory.hpp"

#include "platform/platform.hpp"

namespace launcher::utils {

std::optional<std::uint64_t> total_memory() {
    // A function-local static: the first caller reads, concurrent callers wait for it.
    static const std::optional<std::uint64_t> kibibytes = []() -> std::optional<std::uint64_t> {
        const auto bytes = shared::platform::total_memory_bytes();
        if (!bytes) return std::nullopt;
        return *bytes / 1024;
    }();
    return kibibytes;
}

std::string format_xmx(const std::optional<std::string>& setting) { return format_xmx(setting, total_memory()); }

}  // namespace launcher::utils
