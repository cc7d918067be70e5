#pragma once

// Reading a memory setting, with the machine's total memory given: nothing here asks the system.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace launcher::utils {

// The normal form of a memory setting ("4096M" when nothing or nothing readable is set), capped at
// `total_memory_kib` when it is known; see format_xmx in memory.hpp.
std::string format_xmx(const std::optional<std::string>& setting, std::optional<std::uint64_t> total_memory_kib);

// An unsigned decimal count: one optional "+", then digits only, within 64 bits.
std::optional<std::uint64_t> read_count(std::string_view text);

}  // namespace launcher::utils
