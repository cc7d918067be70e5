#include "launcher/replace_launcher.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "archive/unpack.hpp"
#include "config/build_config.hpp"
#include "files/remove_tree.hpp"
#include "logs/logs.hpp"
#include "paths/paths.hpp"
#include "platform/platform.hpp"
#include "process/child_process.hpp"
#include "utils/quote_debug.hpp"

namespace launcher::launcher {

namespace fs = std::filesystem;
using shared::Error;
using shared::Status;
using shared::platform::UpdateLayout;

namespace {

constexpr shared::logs::Target kLog{"launcher::launcher::replace_launcher"};

// A new copy that fails at once (a library missing, say) has done so within this time; one still
// running then, or one that ended with status 0 (it may have updated itself again), has started.
constexpr std::chrono::milliseconds kStartGrace{1000};
constexpr std::chrono::milliseconds kStartPoll{20};

std::string quoted(const fs::path& path) { return shared::utils::quote_debug(path.string()); }

Status rename_dir(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) return Error::system(fmt::format("Failed to move {} to {}", quoted(from), quoted(to)), ec);
    return {};
}

Error unusable(std::string message) { return Error(ReplaceError::UnusableUpdate, std::move(message)); }

// The unpacked copy must be a directory holding, where the running executable sits in the
// installed copy, a regular file that its owner may execute; otherwise the swap would leave a
// launcher that cannot start.
Status check_replacement(const UpdateLayout& layout, const fs::path& executable) {
    struct stat info {};
    if (::lstat(layout.replacement.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return unusable(fmt::format("The update holds no {}", quoted(layout.replacement.filename())));
    }
    const fs::path new_executable = layout.replacement / executable.lexically_relative(layout.installed);
    if (::lstat(new_executable.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return unusable(fmt::format("The update holds no executable at {}", quoted(new_executable)));
    }
    if ((info.st_mode & S_IXUSR) == 0) {
        return unusable(fmt::format("The update's executable {} may not be executed (mode {:o})", quoted(new_executable),
                                    info.st_mode & 07777));
    }
    return {};
}

// The new copy moves to another directory, which rewrites its ".." entry: that takes write
// permission on the new copy's own directory, whatever bits the archive gave it.
Status open_to_owner(const fs::path& dir) {
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0 || (info.st_mode & S_IWUSR) != 0) return {};
    if (::chmod(dir.c_str(), (info.st_mode & 07777) | S_IWUSR) != 0) {
        return Error::system(fmt::format("Failed to make {} writable", quoted(dir)), std::error_code(errno, std::generic_category()));
    }
    return {};
}

// Unpacks the whole archive into a fresh staging directory and checks it; on failure the staging
// directory is removed again and nothing else has changed.
Status stage(std::string_view archive, const UpdateLayout& layout, const fs::path& executable) {
    TRY(shared::files::remove_file_or_dir(layout.staging));
    TRY(shared::paths::create_dir_all(layout.staging));
    Status staged = shared::archive::unpack_tar_gz(archive, layout.staging);
    if (staged) staged = check_replacement(layout, executable);
    if (staged) staged = open_to_owner(layout.replacement);
    if (!staged) (void)shared::files::remove_file_or_dir(layout.staging);
    return staged;
}

std::string describe_end(const shared::process::ExitStatus& status) {
    if (status.signal) return fmt::format("by signal {}", *status.signal);
    return fmt::format("with status {}", status.code.value_or(-1));
}

// Starts the new copy and watches it for a moment: one that cannot be executed, or that ends
// with a failure at once, has not started.
Status start_new_copy(const std::vector<std::string>& argv) {
    auto child = shared::process::spawn(argv);
    if (!child) return Error(ReplaceError::StartFailed).caused_by(std::move(child).error());
    const auto deadline = std::chrono::steady_clock::now() + kStartGrace;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto ended = child->try_wait();
        if (!ended) return {};  // it was started; whether it ended cannot be told
        if (*ended) {
            if ((*ended)->success()) return {};
            return Error(ReplaceError::StartFailed, fmt::format("The updated launcher ended at once {}", describe_end(**ended)));
        }
        std::this_thread::sleep_for(kStartPoll);
    }
    return {};
}

// The new copy did not start: it goes back to the staging directory, the old copy back to its
// place, and the staging directory goes. The player keeps the launcher that worked.
Error put_back(const UpdateLayout& layout, Error failure) {
    if (Status restored = swap_in(layout.installed, layout.backup, layout.replacement); !restored) {
        return std::move(failure).context(fmt::format("The old launcher could not be put back: {}", restored.error().full_description()));
    }
    if (Status removed = shared::files::remove_file_or_dir(layout.staging); !removed) {
        kLog.warn("{}", removed.error().full_description());  // emptied again before the next update
    }
    return failure;
}

}  // namespace

Status swap_in(const fs::path& installed, const fs::path& replacement, const fs::path& backup) {
    TRY(rename_dir(installed, backup));
    if (Status moved = rename_dir(replacement, installed); !moved) {
        if (Status restored = rename_dir(backup, installed); !restored) {
            return std::move(moved).error().context(fmt::format("What was at {} stays at {}: {}", quoted(installed), quoted(backup),
                                                                restored.error().full_description()));
        }
        return moved;
    }
    return {};
}

Error replace_launcher(std::string_view archive, const std::vector<std::string>& arguments) {
    // Resolved before anything moves: afterwards the old path names the new executable.
    const fs::path executable = TRY(shared::platform::current_executable());
    const UpdateLayout layout = TRY(shared::platform::update_layout(executable, config::get_data_launcher_name()));

    TRY(stage(archive, layout, executable));
    TRY(shared::files::remove_file_or_dir(layout.backup));  // left by an earlier run
    TRY(swap_in(layout.installed, layout.replacement, layout.backup));

    std::vector<std::string> argv{executable.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (Status started = start_new_copy(argv); !started) return put_back(layout, std::move(started).error());
    kLog.info("Started the updated launcher");

    // The new copy runs: what is left here only takes room, and goes before the next update.
    for (const fs::path& leftover : {layout.backup, layout.staging}) {
        if (Status removed = shared::files::remove_file_or_dir(leftover); !removed) kLog.warn("{}", removed.error().full_description());
    }
    std::fflush(nullptr);
    // At once, as after SIGINT: the updater's tasks are still on their threads.
    ::_exit(0);
}

}  // namespace launcher::launcher
