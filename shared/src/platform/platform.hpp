#pragma once

// What differs between the operating systems the launcher runs on. One source file per
// platform implements this header; everything above it is portable.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The system's dialog for opening one file (no filter, no title, no starting folder), modal on the
// calling thread: "zenity --file-selection" on Linux, the native panel on macOS. Absent when the
// user chose nothing, or when the dialog could not be shown.
std::optional<std::filesystem::path> choose_file();

// The running executable's path with every link resolved.
Result<std::filesystem::path> current_executable();

// The self-update's files below the launcher service's update address.
struct UpdateFiles {
    std::string version_file;  // the newest build's identifier ("version_linux.txt")
    std::string archive;       // the new copy ("<data launcher name>_linux.tar.gz")
};
UpdateFiles update_files(std::string_view data_launcher_name);

// What a self-update replaces and where it works. Each update unpacks into a staging directory of
// its own, "<work_dir>/<staging_prefix>XXXXXX", holding the new copy as `replacement_name`; the new
// copy holds the executable under the same path relative to `installed`.
struct UpdateLayout {
    std::filesystem::path installed;  // the installed copy, replaced as a whole
    std::filesystem::path work_dir;   // where the staging directories are made
    std::string staging_prefix;
    std::string replacement_name;
};

// The layout around the running `executable`. Linux: the installed copy is the executable's
// directory, which must be named `data_launcher_name`; the archive holds the new copy as
// "update/", and the staging directories are hidden siblings of the installed copy, so the swap
// never crosses file systems. macOS: the application bundle three levels above the executable,
// whose name must end in ".app"; the archive holds "update.app", and the staging directories live
// in the temporary directory. Anything else fails with "Invalid bundle directory: ..." (the path
// quoted), so a build tree or a system directory is never replaced.
Result<UpdateLayout> update_layout(const std::filesystem::path& executable, std::string_view data_launcher_name);

// Exchanges what the two paths name in one step (Linux: renameat2 with RENAME_EXCHANGE; macOS:
// renamex_np with RENAME_SWAP): no moment leaves either path empty. Both must exist on one file
// system. Fails with the system's error; see exchange_unsupported.
Status exchange_paths(const std::filesystem::path& first, const std::filesystem::path& second);

// Whether a failed exchange_paths means only that the file system (or the system) cannot exchange.
bool exchange_unsupported(const Error& error);

// One place where Java runtimes are installed: each entry of `dir` whose name begins with
// `name_prefix` (any name when empty) may hold "<entry>/<suffix>/bin/java".
struct JavaSearchLocation {
    std::filesystem::path dir;
    std::filesystem::path suffix;
    std::string name_prefix;
};

// Where this system keeps its Java runtimes, searched in this order.
std::vector<JavaSearchLocation> java_search_locations();

// How the Java package service names this system and its architecture ("macos"/"linux", "x64").
std::string_view java_package_os();
std::string_view java_package_arch();

}  // namespace shared::platform
