#pragma once

// The entry's decisions: the command line, whether the updater screen comes first, and the first
// window's title and size.

#include <string>
#include <variant>
#include <vector>

namespace launcher::app {

struct CommandLine {
    bool launch = false;  // "-l" / "--launch": press the launch buttons as soon as possible
};

// How the program ends instead of opening its window: "--help" prints the usage on standard output
// and ends with status 0; a command line that cannot be parsed prints the parser's message on
// standard error and ends with status 2.
struct EarlyExit {
    int status = 0;
    std::string text;
    bool to_stderr = false;
};

// The arguments after the program itself.
std::variant<CommandLine, EarlyExit> parse_command_line(const std::vector<std::string>& arguments);

// The development marker: set to any text (the empty text too), it skips the self-update.
inline constexpr const char* kDevelopmentMarker = "LAUNCHER_DEV";

// Whether the updater screen runs first, given the marker's value (null when unset). A marker that
// is not valid UTF-8 counts as unset. Skipping is logged.
bool updater_runs(const char* marker);

struct FirstWindow {
    std::string title;
    int width = 0;
    int height = 0;
};

// "Sorvel Launcher Updater" at 300 × 150 for the updater, "Sorvel Launcher" at 670 × 450 otherwise.
FirstWindow first_window(bool updater);

}  // namespace launcher::app
