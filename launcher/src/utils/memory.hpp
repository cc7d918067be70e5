#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "utils/memory_setting.hpp"

namespace launcher::utils {

// The machine's total physical memory in KiB, read from the system on first use and kept for
// the life of the process; absent when the system cannot tell.
std::optional<std::uint64_t> total_memory();

// The normal form of a memory setting: whole mebibytes followed by "M" ("4096M" when nothing or
// nothing readable is set). "8G" counts gibibytes, "2048M" or "2048" mebibytes; the value is
// capped at the machine's total memory.
std::string format_xmx(const std::optional<std::string>& setting);

}  // namespace launcher::utils
