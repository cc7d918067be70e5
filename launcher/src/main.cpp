// The launcher's entry: start-up in the order the rest of the program relies on, then the window.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/interrupted_writes.hpp"
#include "app/java_state.hpp"
#include "app/startup.hpp"
#include "shell/unified_app.hpp"
#include "config/runtime_config.hpp"
#include "gui/unified_app_view.hpp"
#include "gui/window.hpp"
#include "gui/window_icon.hpp"
#include "logs/logs.hpp"
#include "paths/paths.hpp"
#include "self_update/handover.hpp"
#include "self_update/leftovers.hpp"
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
// A copy started by a self-update holds the lock it was handed. Where the file system cannot lock
// at all the launcher runs without the lock (none is returned).
std::optional<launcher::utils::DataDirLock> lock_data_dir(const std::filesystem::path& data_dir,
                                                          std::optional<launcher::self_update::Handover>& handover) {
    using launcher::utils::DataDirLock;
    using launcher::utils::DataDirLockError;
    auto lock = handover ? DataDirLock::adopt(data_dir, std::move(handover->lock)) : DataDirLock::acquire(data_dir);
    if (lock.ok()) return std::move(lock).value();
    if (lock.error().is(DataDirLockError::Held)) {
        kLog.error("Another launcher is already running on {}", data_dir.string());
        std::exit(1);
    }
    if (lock.error().is(DataDirLockError::Unsupported)) {
        kLog.warn("Running without the lock on {}, so a second launcher there is not stopped: {}", data_dir.string(),
                  lock.error().full_description());
        return std::nullopt;
    }
    kLog.error("{}", lock.error().full_description());  // the log is on standard error as well
    std::exit(101);
}

}  // namespace

int main(int argc, char** argv) {
    // No child process may inherit the macOS library search override, nor what a self-update
    // handed this copy.
    ::unsetenv("DYLD_FALLBACK_LIBRARY_PATH");
    std::optional<launcher::self_update::Handover> handover = launcher::self_update::take_handover();
    const bool after_update = handover.has_value();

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

    const std::optional<launcher::utils::DataDirLock> lock = lock_data_dir(data_dir, handover);
    // What earlier updates left, but no live update holds, goes; the copy an update started may
    // run from the live one's.
    if (!after_update) launcher::self_update::clear_update_leftovers_of_this_copy();

    // The copy an update started takes relative paths as the launcher the player started did.
    launcher::config::Config config =
        or_fatal(launcher::config::Config::load(handover ? handover->working_dir : std::optional<std::filesystem::path>()));
    // Only with the lock: another launcher on this data directory could be writing them.
    if (lock) launcher::app::clear_interrupted_writes(config);
    launcher::app::clear_java_download_leftovers(config);
    const bool run_updater = launcher::app::updater_runs(std::getenv(launcher::app::kDevelopmentMarker));

    const launcher::app::FirstWindow first = launcher::app::first_window(run_updater);
    const launcher::gui::WindowOptions options{
        .title = first.title, .width = first.width, .height = first.height, .resizable = true, .centred = true,
        .icon = or_fatal(launcher::gui::window_icon()),
        .on_first_frame_shown = [&handover] {
            if (handover) handover->confirmation.confirm();
        }};
    launcher::shell::UnifiedAppSetup setup{
        .config = std::move(config),
        .launch = launch,
        .run_updater = run_updater,
        .updater = launcher::update_app::UpdaterSetup::for_this_build(arguments, after_update, lock ? &*lock : nullptr),
        .services = {}};
    const auto ran = launcher::gui::run_gui(options, [&setup](const launcher::tasks::GuiContext& context) {
        return std::make_unique<launcher::gui::UnifiedAppWindow>(context, std::move(setup));
    });
    if (!ran) fatal(ran.error());
    // The window has closed: after the main window, after the updater handed over to a new copy
    // (which holds the data directory's lock now, as this process shares its open file).
    return 0;
}
