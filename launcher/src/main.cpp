// The launcher's entry: start-up in the order the rest of the program relies on, then the window.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/startup.hpp"
#include "shell/unified_app.hpp"
#include "config/build_config.hpp"
#include "config/runtime_config.hpp"
#include "gui/unified_app_view.hpp"
#include "gui/window.hpp"
#include "gui/window_icon.hpp"
#include "launcher/replace_launcher.hpp"
#include "launcher/start_confirmation.hpp"
#include "launcher/swap_record.hpp"
#include "logs/logs.hpp"
#include "paths/paths.hpp"
#include "platform/platform.hpp"
#include "utils/data_dir_lock.hpp"
#include "utils/data_dirs.hpp"
#include "utils/sigint.hpp"
#include "utils/sigpipe.hpp"

namespace {

constexpr shared::logs::Target kLog{"launcher"};

// A set-up failure that leaves nothing sensible to do: message and cause to stderr, status 101.
[[noreturn]] void fatal(const shared::Error& error) {
    std::fprintf(stderr, "%s\n", error.full_description().c_str());
    std::exit(101);
}

template <class T>
T or_fatal(shared::Result<T> result) {
    if (!result.ok()) fatal(result.error());
    return std::move(result).value();
}

// One launcher per data directory: a second one says so and ends before it touches a stored file.
launcher::utils::DataDirLock lock_data_dir(const std::filesystem::path& data_dir, bool after_update) {
    auto lock = launcher::utils::DataDirLock::acquire(
        data_dir, after_update ? launcher::launcher::kRestartLockWait : std::chrono::milliseconds(0));
    if (lock.ok()) return std::move(lock).value();
    if (!lock.error().is(launcher::utils::DataDirLockError::Held)) fatal(lock.error());
    kLog.error("Another launcher is already running on {}", data_dir.string());
    std::exit(1);
}

// An update interrupted before its new copy showed that it works is undone, and the copy now at
// the install path (the previous one) runs in this process's place.
void undo_interrupted_update(launcher::utils::DataDirLock& lock, char** argv) {
    const auto executable = shared::platform::current_executable();
    if (!executable) return;
    const auto layout = shared::platform::update_layout(*executable, launcher::config::get_data_launcher_name());
    if (!layout) return;  // not an installed copy: nothing an update could have left
    const auto recovered = launcher::launcher::recover_interrupted_update(*layout);
    if (!recovered) {
        kLog.error("Failed to undo an interrupted update: {}", recovered.error().full_description());
        return;
    }
    if (*recovered != launcher::launcher::Recovery::PutBack) return;
    lock.release();
    std::fflush(nullptr);
    ::execv(executable->c_str(), argv);
    fatal(shared::Error::from_errno(errno).context("Failed to start the previous launcher again"));
}

}  // namespace

int main(int argc, char** argv) {
    // No child process may inherit the macOS library search override, nor the channel to the copy
    // that started this one after a self-update.
    ::unsetenv("DYLD_FALLBACK_LIBRARY_PATH");
    std::optional<launcher::launcher::StartConfirmation> confirmation = launcher::launcher::StartConfirmation::from_environment();
    const bool after_update = confirmation.has_value();

    // Signals first: SIGINT must be blocked before any thread starts, and nothing may write to a
    // pipe before SIGPIPE is ignored.
    if (auto ignored = launcher::utils::ignore_sigpipe(); !ignored) fatal(ignored.error());
    if (auto installed = launcher::utils::set_sigint_handler(); !installed) fatal(installed.error());

    const auto data_dir = or_fatal(launcher::utils::get_data_dir());
    const auto logs_dir = or_fatal(shared::paths::get_logs_dir(data_dir));
    if (auto logger = shared::logs::setup_logger(logs_dir / "launcher.log"); !logger) fatal(logger.error());

    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto parsed = launcher::app::parse_command_line(arguments);
    if (const auto* early = std::get_if<launcher::app::EarlyExit>(&parsed)) {
        std::fputs(early->text.c_str(), early->to_stderr ? stderr : stdout);
        return early->status;
    }
    const bool launch = std::get<launcher::app::CommandLine>(parsed).launch;

    launcher::utils::DataDirLock lock = lock_data_dir(data_dir, after_update);
    // The copy a self-update started leaves the update's files to the copy that waits for it.
    if (!after_update) undo_interrupted_update(lock, argv);

    launcher::config::Config config = or_fatal(launcher::config::Config::load());
    const bool run_updater = launcher::app::updater_runs(std::getenv(launcher::app::kDevelopmentMarker));

    const launcher::app::FirstWindow first = launcher::app::first_window(run_updater);
    const launcher::gui::WindowOptions options{
        .title = first.title, .width = first.width, .height = first.height, .resizable = true, .centred = true,
        .icon = or_fatal(launcher::gui::window_icon()),
        .on_first_frame_shown = [&confirmation] {
            if (confirmation) confirmation->confirm();
        }};
    launcher::shell::UnifiedAppSetup setup{.config = std::move(config),
                                         .launch = launch,
                                         .run_updater = run_updater,
                                         .updater = launcher::update_app::UpdaterSetup::for_this_build(arguments, after_update, &lock),
                                         .services = {}};
    const auto ran = launcher::gui::run_gui(options, [&setup](const launcher::tasks::GuiContext& context) {
        return std::make_unique<launcher::gui::UnifiedAppWindow>(context, std::move(setup));
    });
    if (!ran) fatal(ran.error());
    return 0;
}
