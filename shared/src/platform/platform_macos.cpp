// macOS implementation of the platform layer. Not built on Linux.
#include <pwd.h>
#include <sys/sysctl.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/platform.hpp"
#include "process/child_process.hpp"

namespace shared::platform {

std::string_view os_name() { return "osx"; }

std::string arch_name() {
#if defined(__aarch64__)
    return "arm64";
#else
    return "x86_64";
#endif
}

std::optional<std::filesystem::path> user_data_dir() {
    const char* home = std::getenv("HOME");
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
    return std::filesystem::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / std::string(name);
}

std::optional<std::uint64_t> total_memory_bytes() {
    std::uint64_t bytes = 0;
    std::size_t size = sizeof(bytes);
    if (sysctlbyname("hw.memsize", &bytes, &size, nullptr, 0) != 0) return std::nullopt;
    return bytes;
}

unsigned logical_cpu_count() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count < 1 ? 1U : static_cast<unsigned>(count);
}

Status open_url(std::string_view target) {
    auto child = TRY(process::spawn({"open", std::string(target)}));
    std::thread([child = std::move(child)]() mutable { (void)child.wait(); }).detach();
    return {};
}

}  // namespace shared::platform
