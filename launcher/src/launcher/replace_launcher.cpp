#include "launcher/replace_launcher.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "archive/unpack.hpp"
#include "build_settings.hpp"
#include "config/build_config.hpp"
#include "files/staging_dir.hpp"
#include "launcher/start_confirmation.hpp"
#include "launcher/swap_record.hpp"
#include "logs/logs.hpp"
#include "paths/paths.hpp"
#include "platform/platform.hpp"
#include "process/child_process.hpp"
#include "utils/quote_debug.hpp"

namespace launcher::launcher {

namespace fs = std::filesystem;
using shared::files::StagingDir;
using shared::Error;
using shared::Status;
using shared::platform::UpdateLayout;

namespace {

constexpr shared::logs::Target kLog{"launcher::launcher::replace_launcher"};

std::string quoted(const fs::path& path) { return shared::utils::quote_debug(path.string()); }

Error unusable(std::string message) { return Error(ReplaceError::UnusableUpdate, std::move(message)); }

// The unpacked copy must be a directory holding, where the running executable sits in the
// installed copy, a regular file that its owner may execute; otherwise the swap would leave a
// launcher that cannot start.
Status check_replacement(const UpdateLayout& layout, const fs::path& new_copy, const fs::path& executable) {
    struct stat info {};
    if (::lstat(new_copy.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return unusable(fmt::format("The update holds no {}", quoted(new_copy.filename())));
    }
    const fs::path new_executable = new_copy / executable.lexically_relative(layout.installed);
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

// Unpacks the whole archive into the staging directory and checks the new copy.
Status stage(std::string_view archive, const UpdateLayout& layout, const fs::path& new_copy, const fs::path& executable) {
    TRY(shared::archive::unpack_tar_gz(archive, new_copy.parent_path()));
    TRY(check_replacement(layout, new_copy, executable));
    return open_to_owner(new_copy);
}

std::string describe_end(const std::optional<shared::process::ExitStatus>& status) {
    if (!status) return "";
    if (status->signal) return fmt::format(" (signal {})", *status->signal);
    return fmt::format(" (status {})", status->code.value_or(-1));
}

// Starts the new copy and waits until it has shown its first frame. The data directory's lock is
// let go first, so the new copy never waits for it.
Status start_new_copy(const std::vector<std::string>& argv, const ReplaceOptions& options) {
    ConfirmationChannel channel = TRY(ConfirmationChannel::open());
    if (options.data_dir_lock != nullptr) options.data_dir_lock->release();
    auto child = shared::process::spawn(argv, {.inherited_descriptor = channel.write_end.get(),
                                               .extra_environment = {ConfirmationChannel::environment_entry()}});
    if (!child) return Error(ReplaceError::StartFailed).caused_by(std::move(child).error());
    if (options.after_step) options.after_step(SwapStep::Started);
    const StartVerdict verdict = TRY(await_confirmation(*child, channel, options.start_limit));
    switch (verdict.outcome) {
        case StartOutcome::Confirmed: return {};
        case StartOutcome::Ended:
            return Error(ReplaceError::StartFailed, fmt::format("The updated launcher ended before it showed its window{}", describe_end(verdict.status)));
        case StartOutcome::TimedOut:
            return Error(ReplaceError::StartFailed, fmt::format("The updated launcher showed no window within {} ms and was ended",
                                                                options.start_limit.count()));
    }
    return {};
}

// The new copy failed: it is exchanged back out, its staging directory goes, and this copy takes
// the data directory again. The player keeps the launcher that worked.
Error put_back(const UpdateLayout& layout, StagingDir& staging, const fs::path& aside, const ReplaceOptions& options, Error failure) {
    if (Status restored = swap_dirs(layout.installed, aside); !restored) {
        staging.keep();  // it holds the old copy, which the next start puts back
        return std::move(failure).context(fmt::format("The old launcher could not be put back: {}", restored.error().full_description()));
    }
    if (options.after_step) options.after_step(SwapStep::SwappedBack);
    staging.remove();
    if (options.data_dir_lock != nullptr) {
        if (Status locked = options.data_dir_lock->reacquire(kRestartLockWait); !locked) {
            // Another launcher took the directory meanwhile: this one must not touch its files.
            kLog.error("{}", locked.error().full_description());
            std::fflush(nullptr);
            ::_exit(1);
        }
    }
    return failure;
}

std::chrono::milliseconds start_limit_setting(std::chrono::milliseconds fallback) {
    const std::string_view text = build_settings::update_start_limit_ms();
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return fallback;
    return std::chrono::milliseconds(value);
}

}  // namespace

std::string_view swap_step_name(SwapStep step) {
    switch (step) {
        case SwapStep::Staged: return "staged";
        case SwapStep::Recorded: return "recorded";
        case SwapStep::Exchanged: return "exchanged";
        case SwapStep::Started: return "started";
        case SwapStep::Confirmed: return "confirmed";
        case SwapStep::SwappedBack: return "swapped-back";
    }
    return "";
}

ReplaceOptions ReplaceOptions::for_this_build(utils::DataDirLock* data_dir_lock) {
    ReplaceOptions options;
    options.start_limit = start_limit_setting(options.start_limit);
    options.data_dir_lock = data_dir_lock;
    if (const std::string_view stop_at = build_settings::update_stop_at(); !stop_at.empty()) {
        options.after_step = [stop_at](SwapStep step) {
            if (swap_step_name(step) != stop_at) return;
            std::fflush(nullptr);
            ::raise(SIGKILL);  // a crash at this step, as the tests want it
        };
    }
    return options;
}

Error replace_launcher(std::string_view archive, const std::vector<std::string>& arguments, const ReplaceOptions& options) {
    const auto step_done = [&](SwapStep step) {
        if (options.after_step) options.after_step(step);
    };
    // Resolved before anything moves: afterwards the old path names the new executable.
    const fs::path executable = TRY(shared::platform::current_executable());
    const UpdateLayout layout = TRY(shared::platform::update_layout(executable, config::get_data_launcher_name()));

    // This update's own staging directory: removed when the update ends, unless it holds the only
    // working copy then.
    TRY(shared::paths::create_dir_all(layout.work_dir));
    StagingDir staging = TRY(StagingDir::create(layout.work_dir, layout.staging_prefix));
    const fs::path new_copy = staging.path() / layout.replacement_name;
    TRY(stage(archive, layout, new_copy, executable));
    step_done(SwapStep::Staged);
    TRY(write_swap_record(staging.path(), layout.installed, new_copy));
    step_done(SwapStep::Recorded);
    if (Status swapped = swap_dirs(layout.installed, new_copy); !swapped) {
        if (!fs::exists(fs::symlink_status(layout.installed))) staging.keep();  // the old copy is only there now
        return std::move(swapped).error();
    }
    step_done(SwapStep::Exchanged);
    const fs::path& aside = new_copy;  // the old copy, from here on

    std::vector<std::string> argv{executable.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (Status started = start_new_copy(argv, options); !started) return put_back(layout, staging, aside, options, std::move(started).error());
    // The record goes at once: without it, what is left is only a leftover for the next start.
    std::error_code ec;
    fs::remove(staging.path() / kSwapRecordName, ec);
    kLog.info("The updated launcher has started");
    step_done(SwapStep::Confirmed);
    staging.remove();
    std::fflush(nullptr);
    // At once, as after SIGINT: the updater's tasks are still on their threads.
    ::_exit(0);
}

}  // namespace launcher::launcher
