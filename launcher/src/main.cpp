// The launcher's entry: start-up in the order the rest of the program relies on, then the window.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "app/startup.hpp"
#include "shell/unified_app.hpp"
#include "config/runtime_config.hpp"
#include "gui/unified_app_view.hpp"
#include "gui/window.hpp"
#include "gui/window_icon.hpp"
#include "logs/logs.hpp"
#include "paths/paths.hpp"
#include "utils/data_dirs.hpp"
#include "utils/sigint.hpp"
#include "utils/sigpipe.hpp"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    // No child process may inherit the macOS library search override.
    ::unsetenv("DYLD_FALLBACK_LIBRARY_PATH");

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

    launcher::config::Config config = or_fatal(launcher::config::Config::load());
    const bool run_updater = launcher::app::updater_runs(std::getenv(launcher::app::kDevelopmentMarker));

    const launcher::app::FirstWindow first = launcher::app::first_window(run_updater);
    const launcher::gui::WindowOptions options{
        .title = first.title, .width = first.width, .height = first.height, .resizable = true, .centred = true,
        .icon = or_fatal(launcher::gui::window_icon())};
    launcher::shell::UnifiedAppSetup setup{.config = std::move(config),
                                         .launch = launch,
                                         .run_updater = run_updater,
                                         .updater = launcher::update_app::UpdaterSetup::for_this_build(arguments),
                                         .services = {}};
    const auto ran = launcher::gui::run_gui(options, [&setup](const launcher::tasks::GuiContext& context) {
        return std::make_unique<launcher::gui::UnifiedAppWindow>(context, std::move(setup));
    });
    if (!ran) fatal(ran.error());
    return 0;
}
