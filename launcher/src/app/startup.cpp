#include "app/startup.hpp"

#include <sstream>

#include <CLI/CLI.hpp>

#include "config/build_config.hpp"
#include "logs/logs.hpp"
#include "utils/utf8.hpp"

namespace launcher::app {

namespace {

constexpr int kParseErrorStatus = 2;

}  // namespace

std::variant<CommandLine, EarlyExit> parse_command_line(const std::vector<std::string>& arguments) {
    CLI::App parser("Generates instances based on a description file", "generate-instance");
    CommandLine command_line;
    // The switches take no value: "--launch=1" is refused. Help is a plain switch, so that it is
    // looked at only once the whole command line parsed: CLI11's own help flag wins over an
    // unknown option before it ("-x --help" would print the help and exit 0).
    bool help = false;
    parser.set_help_flag();
    parser.add_flag("-h,--help", help, "Print this help message and exit")->disable_flag_override();
    parser.add_flag("-l,--launch", command_line.launch, "Launch the game in the last used configuration")->disable_flag_override();
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        parser.parse(reversed);
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        parser.exit(error, out, err);
        return EarlyExit{.status = kParseErrorStatus, .text = err.str(), .to_stderr = true};
    }
    if (help) return EarlyExit{.status = 0, .text = parser.help(), .to_stderr = false};
    return command_line;
}

bool updater_runs(const char* marker) {
    if (marker == nullptr || !shared::utils::is_valid_utf8(marker)) return true;
    constexpr shared::logs::Target kLog{"launcher::update_app::app"};
    kLog.info("Running from a development build ({} is set): the self-update is skipped", kDevelopmentMarker);
    return false;
}

FirstWindow first_window(bool updater) {
    if (updater) return {std::string(config::kDisplayName) + " Updater", 300, 150};
    return {std::string(config::kDisplayName), 670, 450};
}

}  // namespace launcher::app
