#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "error/result.hpp"

namespace shared::logs {

// Most severe first; a filter level lets through records at that level and above.
enum class Level { Off = 0, Error, Warn, Info, Debug, Trace };

std::string_view level_name(Level level);  // "ERROR", "WARN", ...

// The environment variable whose directives replace the default level INFO: a bare level
// ("debug") sets every target, "path=level" sets a module path and the paths below it.
inline constexpr std::string_view kFilterVariable = "LAUNCHER_LOG";

struct Directive {
    std::string path;  // empty: every target
    Level level;
};

// Parses a directive list ("info,shared::adaptive_download=debug"); malformed parts are skipped
// and described in `warnings`.
std::vector<Directive> parse_directives(std::string_view spec, std::vector<std::string>* warnings = nullptr);

// The level the directives allow for `target`: the longest matching path wins.
Level level_for(const std::vector<Directive>& directives, std::string_view target);

// Opens (appending, creating it when missing) the log file and installs the process-wide logger
// that writes every record to that file and then to standard error. Called once, at start-up.
Status setup_logger(const std::filesystem::path& log_file);

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message);

// The logging facade of one module: `target` is the module path of the code that logs.
struct Target {
    std::string_view path;

    template <class... A>
    void log(Level level, fmt::format_string<A...> format, A&&... args) const {
        if (enabled(level, path)) write(level, path, fmt::format(format, std::forward<A>(args)...));
    }
    template <class... A>
    void error(fmt::format_string<A...> f, A&&... a) const { log(Level::Error, f, std::forward<A>(a)...); }
    template <class... A>
    void warn(fmt::format_string<A...> f, A&&... a) const { log(Level::Warn, f, std::forward<A>(a)...); }
    template <class... A>
    void info(fmt::format_string<A...> f, A&&... a) const { log(Level::Info, f, std::forward<A>(a)...); }
    template <class... A>
    void debug(fmt::format_string<A...> f, A&&... a) const { log(Level::Debug, f, std::forward<A>(a)...); }
    template <class... A>
    void trace(fmt::format_string<A...> f, A&&... a) const { log(Level::Trace, f, std::forward<A>(a)...); }
};

struct Record {
    Level level;
    std::string target;
    std::string message;
};

// Collects every record (whatever the filter says) while it lives; for tests that check what
// a module logged. One capture at a time.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Record> records() const;
    // The messages of the records at `level` (all levels when Off).
    std::vector<std::string> messages(Level level = Level::Off) const;
};

}  // namespace shared::logs
