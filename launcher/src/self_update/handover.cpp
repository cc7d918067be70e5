/*
 * Passes open descriptors and the working directory from an old launcher to the copy it starts.
 * hand_over pairs each descriptor with an environment entry giving the number it is to have in the
 * child; take_handover reads the entries back there, checks them and takes ownership. A
 * descriptor's position in the list decides its number, so list and entries must be built
 * together. Reading an entry also removes it, so a second take_handover finds nothing.
 */
#include "self_update/handover.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "logs/logs.hpp"
#include "process/bound_child.hpp"

namespace launcher::self_update {

namespace {

constexpr shared::logs::Target kLog{"launcher::self_update"};

// The descriptor `variable` names, taken out of the environment, when it is open and of the
// file type `type` (S_IFIFO, S_IFREG); an invalid descriptor otherwise.
std::optional<shared::files::FileDescriptor> take_descriptor(const char* variable, mode_t type) {
    const char* value = std::getenv(variable);
    if (value == nullptr) return std::nullopt;
    // Copied first, because the pointer from getenv need not stay valid after unsetenv.
    const std::string text = value;
    ::unsetenv(variable);
    int fd = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    struct stat info {};
    // The type test catches a number that is open but means something else, such as a pipe where a
    // lock file is expected.
    if (error != std::errc() || end != text.data() + text.size() || fd <= STDERR_FILENO || ::fstat(fd, &info) != 0 ||
        (info.st_mode & S_IFMT) != type) {
        kLog.warn("Started by an update with {}={}, which names no usable descriptor", variable, text);
        // Unlike nullopt, this says the variable was set: take_handover still treats a bad
        // confirmation descriptor as a start by an update.
        return shared::files::FileDescriptor();
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return shared::files::FileDescriptor(fd);
}

// The path `variable` names, taken out of the environment, when it is an absolute one.
std::optional<std::filesystem::path> take_path(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr) return std::nullopt;
    std::filesystem::path path(value);
    ::unsetenv(variable);
    // A relative path would resolve against this process's own directory, so it counts as absent.
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

HandedDescriptors hand_over(int confirmation, int lock, int staging_lock, const std::filesystem::path& working_dir) {
    HandedDescriptors handed{.descriptors = {confirmation},
                             .environment = {fmt::format("{}={}", kConfirmationVariable, shared::process::kFirstHandedDescriptor),
                                             fmt::format("{}={}", kWorkingDirVariable, working_dir.native())}};
    const auto hand = [&](const char* variable, int fd) {
        // A negative descriptor gets neither slot nor entry, so the numbers stay without gaps:
        // with no lock, the staging lock takes the first number plus 1, not plus 2.
        if (fd < 0) return;
        const int number = shared::process::kFirstHandedDescriptor + static_cast<int>(handed.descriptors.size());
        handed.descriptors.push_back(fd);
        handed.environment.push_back(fmt::format("{}={}", variable, number));
    };
    hand(kLockVariable, lock);
    hand(kStagingLockVariable, staging_lock);
    return handed;
}

std::optional<Handover> take_handover() {
    // All four are read before the test below, so the variables leave the environment even when no
    // update started this copy.
    std::optional<shared::files::FileDescriptor> confirmation = take_descriptor(kConfirmationVariable, S_IFIFO);
    std::optional<shared::files::FileDescriptor> lock = take_descriptor(kLockVariable, S_IFREG);
    std::optional<shared::files::FileDescriptor> staging_lock = take_descriptor(kStagingLockVariable, S_IFREG);
    std::optional<std::filesystem::path> working_dir = take_path(kWorkingDirVariable);
    if (!confirmation) return std::nullopt;  // a lock named without an update is not taken over
    return Handover{.confirmation = StartConfirmation(std::move(*confirmation)),
                    .lock = lock ? std::move(*lock) : shared::files::FileDescriptor(),
                    .staging_lock = staging_lock ? std::move(*staging_lock) : shared::files::FileDescriptor(),
                    .working_dir = std::move(working_dir)};
}

}  // namespace launcher::self_update
