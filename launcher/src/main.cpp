// The launcher's entry: start-up in the order the rest of the program relies on.
#include <cstdio>
#include <cstdlib>

#include "config/runtime_config.hpp"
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

int main() {
    // No child process may inherit the macOS library search override.
    ::unsetenv("DYLD_FALLBACK_LIBRARY_PATH");

    // Signals first: SIGINT must be blocked before any thread starts, and nothing may write to a
    // pipe before SIGPIPE is ignored.
    if (auto ignored = launcher::utils::ignore_sigpipe(); !ignored) fatal(ignored.error());
    if (auto installed = launcher::utils::set_sigint_handler(); !installed) fatal(installed.error());

    const auto data_dir = or_fatal(launcher::utils::get_data_dir());
    const auto logs_dir = or_fatal(shared::paths::get_logs_dir(data_dir));
    if (auto logger = shared::logs::setup_logger(logs_dir / "launcher.log"); !logger) fatal(logger.error());

    const auto config = or_fatal(launcher::config::Config::load());
    (void)config;
    return 0;
}
