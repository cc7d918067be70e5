#include "self_update/replace_launcher.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

#include "build_settings.hpp"
#include "config/build_config.hpp"
#include "logs/logs.hpp"
#include "platform/platform.hpp"
#include "process/bound_child.hpp"
#include "runtime/cancelled.hpp"
#include "self_update/handover.hpp"
#include "self_update/install.hpp"
#include "self_update/own_files.hpp"
#include "self_update/staging.hpp"
#include "self_update/start_confirmation.hpp"
#include "self_update/stop_points.hpp"
#include "utils/quote_debug.hpp"

namespace launcher::self_update {

namespace fs = std::filesystem;
using shared::Error;
using shared::Status;
using shared::process::ChildProcess;

using shared::utils::quote_path;

namespace {

constexpr shared::logs::Target kLog{"launcher::self_update"};

shared::Result<fs::path> running_executable(const ReplaceOptions& options) {
    if (!options.executable.empty()) return options.executable;
    return shared::platform::current_executable();
}

// `path` with every link resolved as far as it exists, absolute, without a trailing separator.
fs::path real_path(const fs::path& path) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(path, ec);
    if (ec) real = fs::absolute(path, ec);
    real = real.lexically_normal();
    if (!real.has_filename() && real.has_relative_path()) real = real.parent_path();
    return real;
}

// Whether `inner` is `outer` or lies below it, component by component.
bool lies_within(const fs::path& inner, const fs::path& outer) {
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

// Whether a process of this user can make `dir` its working directory.
bool can_enter(const fs::path& dir) {
    std::error_code ec;
    return fs::is_directory(dir, ec) && ::access(dir.c_str(), X_OK) == 0;
}

// Where the new copy works: this process's working directory, the place relative paths are taken
// against. Where that lies in the installed copy, which the exchange takes away, the new copy
// starts at the same place inside itself (or at its top, where it has no such directory), which
// the exchange puts at that path. A working directory that has gone counts as the installed copy.
// One the new copy cannot enter (its search permission taken away) leaves it in the root; relative
// paths are still taken against the same path.
struct WorkingPlace {
    fs::path dir;           // where the new copy starts
    fs::path working_path;  // the path relative ones are taken against
};

WorkingPlace working_place(const shared::platform::UpdateLayout& layout, const StagedCopy& staged) {
    const fs::path installed = real_path(layout.installed);
    std::error_code ec;
    fs::path current = fs::current_path(ec);  // links resolved, as the exchange sees it
    if (ec) current = installed;
    WorkingPlace place{current, current};
    if (lies_within(current, installed)) {
        place.dir = staged.copy / current.lexically_relative(installed);
        if (!fs::is_directory(fs::symlink_status(place.dir, ec))) place.dir = staged.copy;
    }
    if (!can_enter(place.dir)) {
        kLog.info("The updated launcher cannot enter {}: it starts in \"/\"", quote_path(place.dir));
        place.dir = "/";
    }
    return place;
}

// The new copy's executable with the same arguments, the confirmation pipe and both locks handed
// over, bound to this thread until it has shown its window.
shared::Result<ChildProcess> start_new_copy(const StagedCopy& staged, const WorkingPlace& place, const std::vector<std::string>& arguments,
                                            const ConfirmationChannel& channel, int lock) {
    std::vector<std::string> argv{staged.executable.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const HandedDescriptors handed = hand_over(channel.write_end.get(), lock, staged.dir.lock_descriptor(), place.working_path);
    auto started = shared::process::spawn_bound(
        argv, {.descriptors = handed.descriptors, .extra_environment = handed.environment, .working_dir = place.dir});
    if (!started) return Error(ReplaceError::StartFailed).caused_by(std::move(started).error());
    return started;
}

std::string describe_end(const std::optional<shared::process::ExitStatus>& status) {
    if (!status) return "";
    if (status->signal) return fmt::format(" (signal {})", *status->signal);
    return fmt::format(" (status {})", status->code.value_or(-1));
}

// Waits until the new copy has shown its window; otherwise it has been ended.
Status await_window(ChildProcess& new_copy, ConfirmationChannel& channel, std::chrono::milliseconds limit, const std::stop_token& token) {
    auto verdict = await_confirmation(new_copy, channel, limit, token);
    if (!verdict) {
        if (verdict.error().is(shared::runtime::RuntimeError::Cancelled)) return std::move(verdict).error();
        return Error(ReplaceError::StartFailed).caused_by(std::move(verdict).error());
    }
    switch (verdict->outcome) {
        case StartOutcome::Confirmed: return {};
        case StartOutcome::Ended:
            return Error(ReplaceError::StartFailed,
                         fmt::format("The updated launcher ended before it showed its window{}", describe_end(verdict->status)));
        case StartOutcome::TimedOut:
            return Error(ReplaceError::StartFailed,
                         fmt::format("The updated launcher showed no window within {} ms and was ended", limit.count()));
    }
    return {};
}

// The new copy takes the installed one's place, once the installed copy has been seen, once more,
// to hold nothing but the launcher's own files (the player may have put something there while the
// update ran). One that cannot is ended: it runs from the staging directory, which goes. Where a
// failed move left nothing at the install path, the staging directory holds the only copy of the
// launcher and stays.
Status install(const shared::platform::UpdateLayout& layout, const fs::path& executable, StagedCopy& staged, ChildProcess& new_copy) {
    Status installed = check_only_own_files(layout.installed, executable);
    if (installed) installed = install_new_copy(layout.installed, staged.copy);
    if (installed) return {};
    (void)new_copy.kill(SIGKILL);
    (void)new_copy.wait();
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(layout.installed, ec))) staged.dir.keep();
    return installed;
}

}  // namespace

std::string_view replace_step_name(ReplaceStep step) {
    switch (step) {
        case ReplaceStep::Staged: return "staged";
        case ReplaceStep::Started: return "started";
        case ReplaceStep::Confirmed: return "confirmed";
        case ReplaceStep::Installed: return "installed";
    }
    return "";
}

ReplaceOptions ReplaceOptions::for_this_build(const utils::DataDirLock* data_dir_lock) {
    return {.executable = {},
            .start_limit = std::chrono::milliseconds(build_settings::update_start_limit_ms()),
            .lock_descriptor = data_dir_lock != nullptr ? data_dir_lock->descriptor() : -1,
            .after_step = [](ReplaceStep step) { stop_if_asked(replace_step_name(step)); }};
}

shared::Result<shared::platform::UpdateLayout> check_replaceable(const ReplaceOptions& options) {
    const fs::path executable = TRY(running_executable(options));
    shared::platform::UpdateLayout layout = TRY(shared::platform::update_layout(executable, config::get_data_launcher_name()));
    TRY(check_only_own_files(layout.installed, executable));
    return layout;
}

Status replace_launcher(std::string archive, const std::vector<std::string>& arguments, const ReplaceOptions& options,
                        const std::stop_token& token) {
    const auto step_done = [&](ReplaceStep step) {
        if (options.after_step) options.after_step(step);
    };
    const fs::path executable = TRY(running_executable(options));
    const shared::platform::UpdateLayout layout = TRY(check_replaceable(options));

    StagedCopy staged = TRY(stage_new_copy(archive, layout, executable));
    std::string().swap(archive);  // unpacked: neither the wait nor the new copy's fork needs it
    step_done(ReplaceStep::Staged);

    ConfirmationChannel channel = TRY(ConfirmationChannel::open());
    ChildProcess new_copy = TRY(start_new_copy(staged, working_place(layout, staged), arguments, channel, options.lock_descriptor));
    kLog.info("Started the updated launcher from {}; waiting for its window", quote_path(staged.copy));
    step_done(ReplaceStep::Started);

    TRY(await_window(new_copy, channel, options.start_limit, token));
    step_done(ReplaceStep::Confirmed);

    TRY(install(layout, executable, staged, new_copy));
    step_done(ReplaceStep::Installed);
    staged.dir.remove();  // the old copy, from here on
    kLog.info("The updated launcher has started");
    return {};
}

}  // namespace launcher::self_update
