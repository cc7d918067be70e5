#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace launcher::utils {

// The machine's total physical memory in KiB, read from the system on first use and kept for
// the life of the process; absent when the system cannot tell.
std::optional<std::uint64_t> total_memory();

// The normal form of a memory setting: whole mebibytes followed by "M" ("4096M" when nothing or
// nothing readable is set). "8G" counts gibibytes, "2048M" or "2048" mebibytes; the value is
// capped at the machine's total memory.
std::string format_xmx(const std::optional<std::string>& setting);

// The same with the total memory (KiB) given instead of read from the machine.
std::string format_xmx(const std::optional<std::string>& setting, std::optional<std::uint64_t> total_memory_kib);

// An unsigned decimal count: one optional "+", then digits only, within 64 bits.
std::optional<std::uint64_t> read_count(std::string_view text);

}  // namespace launcher::utils
