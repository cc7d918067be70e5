#pragma once

// What differs between the operating systems the launcher runs on. One source file per
// platform implements this header; everything above it is portable.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/result.hpp"

namespace shared::platform {

// The OS name that version documents' rules use: "osx" on macOS, "linux" on Linux.
std::string_view os_name();

// The architecture as rules name it: "x86_64", "arm64", "arm32", "x86", or the machine's own name.
std::string arch_name();

// The per-user application-data directory (macOS: ~/Library/Application Support; Linux:
// $XDG_DATA_HOME or ~/.local/share). Absent when the user's home cannot be determined.
std::optional<std::filesystem::path> user_data_dir();

// Where the program's temporary directory named `name` lives for this user (macOS: inside the
// per-user $TMPDIR; Linux: "<temp>/<name>-<uid>", since /tmp is shared between users).
std::filesystem::path user_temp_dir(std::string_view name);

// Total physical memory in bytes; absent when the system does not tell.
std::optional<std::uint64_t> total_memory_bytes();

// Logical processors online (at least 1).
unsigned logical_cpu_count();

// Opens a URL, file or folder with the system's handler ("open" on macOS, "xdg-open" on Linux),
// passed as one argument, never through a shell. The handler is not waited for (it may live as
// long as the browser it starts); a thread of its own collects it when it ends. Fails only when
// the handler cannot be started.
Status open_url(std::string_view target);

}  // namespace shared::platform
