/*
 * Answers the platform layer's questions from Linux sources: environment variables, the password
 * database, uname, sysconf and /proc. The functions keep no state between calls; home_dir serves
 * both user_data_dir and choose_file. For a self-update, current_executable gives the kind of path
 * update_layout expects, and exchange_unsupported interprets the error that exchange_paths builds,
 * so these two must agree on the error category.
 */
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/file_dialog.hpp"
#include "platform/opener.hpp"
#include "platform/platform.hpp"
#include "utils/quote_debug.hpp"

namespace shared::platform {

namespace {

std::optional<std::filesystem::path> home_dir() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::filesystem::path(home);
    // Reached when HOME is unset or empty. The entry lies in static storage that a later lookup
    // may overwrite, so the directory is copied into a path at once.
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir != '\0') {
        return std::filesystem::path(entry->pw_dir);
    }
    return std::nullopt;
}

}  // namespace

std::string_view os_name() { return "linux"; }

std::string arch_name() {
    utsname info{};
    if (uname(&info) != 0) return "unknown";
    const std::string machine = info.machine;
    if (machine == "x86_64" || machine == "amd64") return "x86_64";
    // Has to come before the prefix test below, since "arm64" also begins with "arm" and would
    // turn into "arm32". A machine such as "armv7l" does become "arm32", and "riscv64" falls
    // through unchanged.
    if (machine == "aarch64" || machine == "arm64") return "arm64";
    if (machine.starts_with("arm")) return "arm32";
    if (machine == "i386" || machine == "i686") return "x86";
    return machine;
}

std::optional<std::filesystem::path> user_data_dir() {
    // The XDG base directory rules ignore relative values.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg);
    if (auto home = home_dir()) return *home / ".local" / "share";
    return std::nullopt;
}

std::filesystem::path user_temp_dir(std::string_view name) {
    std::filesystem::path base = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && tmp[0] == '/') base = tmp;
    // The name "demo" for uid 1000 gives /tmp/demo-1000, so two users never share a path. A
    // relative TMPDIR is ignored, and the directory is not created here.
    return base / (std::string(name) + "-" + std::to_string(getuid()));
}

std::optional<std::uint64_t> total_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return std::nullopt;
    // Both factors are widened before multiplying, so the product does not overflow where long has
    // 32 bits: 2097152 pages of 4096 bytes are 8589934592 bytes, or 8 GiB.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

unsigned logical_cpu_count() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, which would become a huge number if it were cast to unsigned.
    return count < 1 ? 1U : static_cast<unsigned>(count);
}

Status open_url(std::string_view target) { return start_opener("xdg-open", target); }

std::optional<std::filesystem::path> choose_file() {
    // The dialog opens where it runs: the user's home, or the root when there is none.
    const std::optional<std::filesystem::path> home = home_dir();
    std::error_code ec;
    // A home that is named but missing or unreadable gives false here, so the dialog starts in "/"
    // instead of failing to start.
    const bool home_exists = home && std::filesystem::is_directory(*home, ec);
    return run_file_dialog({"zenity", "--file-selection"}, home_exists ? *home : std::filesystem::path("/"));
}

Result<std::filesystem::path> current_executable() {
    std::error_code ec;
    // The kernel keeps this link pointing at the executable's resolved absolute path, so reading
    // it once is enough.
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return Error::system("Failed to get current executable path", ec);
    return path;
}

UpdateFiles update_files(std::string_view data_launcher_name) {
    return {.version_file = "version_linux.txt", .archive = fmt::format("{}_linux.tar.gz", data_launcher_name)};
}

Result<UpdateLayout> update_layout(const std::filesystem::path& executable, std::string_view data_launcher_name) {
    if (!executable.has_relative_path()) return Error("Failed to get current executable directory");
    const std::filesystem::path installed = executable.parent_path();
    // For "/opt/demo/demo" and the name "demo", `installed` is /opt/demo and staging directories
    // are made as /opt/.demo_update-XXXXXX. The test for an empty file name refuses an executable
    // directly below "/", even if `data_launcher_name` is empty too.
    if (installed.filename().empty() || installed.filename().native() != data_launcher_name) {
        return Error(fmt::format("Invalid bundle directory: {}", utils::quote_debug(installed.string())));
    }
    return UpdateLayout{.installed = installed,
                        .work_dir = installed.parent_path(),
                        .staging_prefix = fmt::format(".{}_update-", data_launcher_name),
                        .replacement_name = "update"};
}

Status exchange_paths(const std::filesystem::path& first, const std::filesystem::path& second) {
    // AT_FDCWD makes relative paths resolve against the current directory. Without RENAME_EXCHANGE
    // the call would be a plain rename, which moves `first` over `second`.
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) != 0) {
        return Error::system(fmt::format("Failed to exchange {} and {}", utils::quote_debug(first.string()),
                                         utils::quote_debug(second.string())),
                             std::error_code(errno, std::generic_category()));
    }
    return {};
}

bool exchange_unsupported(const Error& error) {
    // The numbers below are errno values only within the generic category, the one exchange_paths
    // uses; changing it there alone would make this false for each failure.
    const auto code = error.system_code();
    return code && code->category() == std::generic_category() &&
           (code->value() == EINVAL || code->value() == ENOSYS || code->value() == ENOTSUP);
}

// The empty suffix and prefix accept any entry, looked up as /usr/lib/jvm/<entry>/bin/java.
std::vector<JavaSearchLocation> java_search_locations() { return {{"/usr/lib/jvm", "", ""}}; }

std::string_view java_package_os() { return "linux"; }

// Chosen when the program is built, unlike arch_name, which asks the running kernel. The spelling
// differs as well: "aarch64" here, "arm64" there.
std::string_view java_package_arch() {
#if defined(__aarch64__)
    return "aarch64";
#else
    return "x64";
#endif
}

}  // namespace shared::platform
