// macOS implementation of the platform layer. Not built on Linux.
#include <mach-o/dyld.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/sysctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/file_dialog.hpp"
#include "platform/opener.hpp"
#include "platform/platform.hpp"
#include "utils/quote_debug.hpp"

namespace shared::platform {

std::string_view os_name() { return "osx"; }

// Fixed at build time, so it describes the executable and not the machine: an x86-64 build running
// translated on Apple silicon reports "x86_64".
std::string arch_name() {
#if defined(__aarch64__)
    return "arm64";
#else
    return "x86_64";
#endif
}

std::optional<std::filesystem::path> user_data_dir() {
    const char* home = std::getenv("HOME");
    // An empty HOME is treated like a missing one; otherwise the result would be the relative path
    // "Library/Application Support". The password database is asked only then.
    if (home == nullptr || *home == '\0') {
        const passwd* entry = getpwuid(getuid());
        if (entry == nullptr || entry->pw_dir == nullptr) return std::nullopt;
        home = entry->pw_dir;
    }
    return std::filesystem::path(home) / "Library" / "Application Support";
}

std::filesystem::path user_temp_dir(std::string_view name) {
    // $TMPDIR is already private to the user on macOS.
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR gives /tmp/<name>. Nothing is created here.
    return std::filesystem::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / std::string(name);
}

std::optional<std::uint64_t> total_memory_bytes() {
    std::uint64_t bytes = 0;
    // `size` goes in as the room available in `bytes` and comes back as the length written, so it
    // must hold the variable's size before the call.
    std::size_t size = sizeof(bytes);
    if (sysctlbyname("hw.memsize", &bytes, &size, nullptr, 0) != 0) return std::nullopt;
    return bytes;
}

unsigned logical_cpu_count() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count < 1 ? 1U : static_cast<unsigned>(count);
}

Status open_url(std::string_view target) { return start_opener("open", target); }

std::optional<std::filesystem::path> choose_file() {
    // AppleScript's own file reference is not a slash-separated path, hence the "POSIX path of"
    // conversion. When the user cancels, osascript exits with an error status, which
    // run_file_dialog turns into no choice.
    return run_file_dialog({"osascript", "-e", "POSIX path of (choose file)"}, "/");
}

Result<std::filesystem::path> current_executable() {
    std::uint32_t size = 0;
    // This call is meant to fail: with a size of 0 it only stores the length needed, including the
    // terminating NUL, which then sizes the buffer for the second call.
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return Error("Failed to get current executable path");
    std::error_code ec;
    // The system may report a path that goes through links or holds "..", and update_layout climbs
    // by component, so the path is resolved first. Passing c_str() ends the path at the first NUL
    // and keeps the buffer's padding out of it.
    std::filesystem::path path = std::filesystem::canonical(buffer.c_str(), ec);
    if (ec) return Error::system("Failed to get current executable path", ec);
    return path;
}

UpdateFiles update_files(std::string_view data_launcher_name) {
    return {.version_file = "version_macos.txt", .archive = fmt::format("{}_macos.tar.gz", data_launcher_name)};
}

namespace {

// The parent directory, or nothing for a root.
std::optional<std::filesystem::path> parent_of(const std::filesystem::path& path) {
    // The parent of "/" is "/" itself, so without this test climbing from a short path would stay
    // at the root instead of failing.
    if (!path.has_relative_path()) return std::nullopt;
    return path.parent_path();
}

}  // namespace

Result<UpdateLayout> update_layout(const std::filesystem::path& executable, std::string_view data_launcher_name) {
    // <bundle>.app/Contents/MacOS/<executable>
    const auto macos_dir = parent_of(executable);
    if (!macos_dir) return Error("Failed to get current executable directory");
    const auto contents_dir = parent_of(*macos_dir);
    if (!contents_dir) return Error("Failed to get Contents directory");
    const auto bundle = parent_of(*contents_dir);
    if (!bundle) return Error("Failed to get bundle directory");
    // From /Applications/Demo.app/Contents/MacOS/demo the three steps reach
    // /Applications/Demo.app, which passes. From /src/build/bin/demo they reach /src, which is
    // refused.
    if (!bundle->filename().string().ends_with(".app")) {
        return Error(fmt::format("Invalid bundle directory: {}", utils::quote_debug(bundle->string())));
    }
    // Here `data_launcher_name` only names the temporary directory; unlike on Linux, the installed
    // copy need not carry that name. The work directory may lie on another file system than the
    // bundle, and exchange_paths cannot swap across that boundary.
    return UpdateLayout{.installed = *bundle,
                        .work_dir = user_temp_dir(data_launcher_name),
                        .staging_prefix = "launcher_update-",
                        .replacement_name = "update.app"};
}

Status exchange_paths(const std::filesystem::path& first, const std::filesystem::path& second) {
    // RENAME_SWAP is what keeps both items: with no flag the call acts as a plain rename and
    // `second` would be replaced.
    if (::renamex_np(first.c_str(), second.c_str(), RENAME_SWAP) != 0) {
        return Error::system(fmt::format("Failed to exchange {} and {}", utils::quote_debug(first.string()),
                                         utils::quote_debug(second.string())),
                             std::error_code(errno, std::generic_category()));
    }
    return {};
}

bool exchange_unsupported(const Error& error) {
    // An error without a system code, or with one from another category, did not come from a
    // failed swap and gives false.
    const auto code = error.system_code();
    return code && code->category() == std::generic_category() && (code->value() == ENOTSUP || code->value() == EINVAL);
}

// The first two directories hold bundles, with Java at <entry>/Contents/Home/bin/java. The other
// two are Homebrew's, for Intel and Apple silicon, where packages of every kind sit side by side:
// the prefix admits "openjdk" and "openjdk@17" and skips the rest, and bin lies directly in the
// entry.
std::vector<JavaSearchLocation> java_search_locations() {
    return {
        {"/Library/Java/JavaVirtualMachines", "Contents/Home", ""},
        {"/System/Library/Java/JavaVirtualMachines", "Contents/Home", ""},
        {"/usr/local/opt", "", "openjdk"},
        {"/opt/homebrew/opt", "", "openjdk"},
    };
}

std::string_view java_package_os() { return "macos"; }

// The launcher ships for x86-64 Macs; Apple silicon runs it (and its Java) translated.
std::string_view java_package_arch() { return "x64"; }

}  // namespace shared::platform
