/*
 * Learns the version of a Java runtime by running it and reading what it prints.
 * probe_installation resolves the path, starts the process, waits under the time limit and parses
 * the output. It keeps three outcomes apart: a version, no usable runtime (an empty optional), and
 * a check that failed or was stopped (an error). get_installation folds the last two into one for
 * searches, and check_java adds the comparison of does_match.
 */
#include "java/java_installation.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "logs/logs.hpp"
#include "process/child_process.hpp"
#include "process/find_executable.hpp"
#include "process/wait_with_output.hpp"
#include "runtime/cancelled.hpp"
#include "utils/quote_debug.hpp"

namespace shared::java {

namespace fs = std::filesystem;

namespace {

constexpr logs::Target kLog{"shared::java"};

// The executable a path stands for: a bare name along PATH, anything else as it is when it is a
// regular file.
std::optional<fs::path> resolve_executable(const fs::path& path) {
    const std::string& text = path.native();
    if (text.find('/') == std::string::npos) return process::find_executable(text);
    std::error_code ec;
    // With an error code passed in, a path that is missing or cannot be examined gives false
    // rather than an exception.
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

// Whether a failed start was the executable's own doing (exec refused it, or a program or library
// loader it names is missing) rather than the system's.
bool refused_by_executable(const Error& error) {
    const std::optional<std::error_code> code = error.system_code();
    // The E constants below are errno values, so only a code of the generic category may be
    // compared with them; any other error counts as the system's.
    if (!code || code->category() != std::generic_category()) return false;
    switch (code->value()) {
        case ENOENT:
        case ENOTDIR:
        case EACCES:
        case EPERM:
        case ENOEXEC:
        case ELOOP:
        case ENAMETOOLONG:
        case EISDIR:
        case ETXTBSY:
        case ELIBBAD:
            return true;
        // Codes such as EAGAIN or ENOMEM say nothing about the runtime, so the caller reports
        // NotRun instead of "no installation".
        default:
            return false;
    }
}

Error not_run(const fs::path& executable, Error cause) {
    return Error(JavaProbeError::NotRun, fmt::format("Failed to run {} -version", utils::quote_debug(executable.native())))
        .caused_by(std::move(cause));
}

}  // namespace

Result<std::optional<JavaInstallation>> probe_installation(const fs::path& path, const std::stop_token& token,
                                                           std::chrono::milliseconds time_limit) {
    auto executable = resolve_executable(path);
    if (!executable) return std::optional<JavaInstallation>();
    // Standard error is the one stream piped, because that is where "java -version" writes its
    // report.
    auto child = process::spawn({executable->string(), "-version"},
                                {.stdin_from = process::Input::Null,
                                 .stdout_to = process::Output::null(),
                                 .stderr_to = process::Output::pipe(),
                                 .new_process_group = true});
    if (!child.ok()) {
        if (refused_by_executable(child.error())) return std::optional<JavaInstallation>();
        return not_run(*executable, std::move(child).error());
    }
    auto outcome = process::wait_with_output(*child, {.time_limit = time_limit}, token);
    if (!outcome.ok()) {
        // A stop passes through unwrapped: as NotRun it would make get_installation log a warning
        // for a search that was merely cancelled.
        if (outcome.error().is(runtime::RuntimeError::Cancelled)) return std::move(outcome).error();
        return not_run(*executable, std::move(outcome).error());
    }
    // Tested before the output is parsed, so a program that hangs is no installation even if it
    // has already printed a version.
    if (outcome->timed_out()) return std::optional<JavaInstallation>();
    auto version = parse_java_version(outcome->stderr_bytes);
    if (!version) return std::optional<JavaInstallation>();
    // Holds the resolved executable: for a bare "java" that is the file found along PATH, not the
    // name that was asked for.
    return std::optional<JavaInstallation>(JavaInstallation{std::move(*version), std::move(*executable)});
}

std::optional<JavaInstallation> get_installation(const fs::path& path, const std::stop_token& token, std::chrono::milliseconds time_limit) {
    auto probed = probe_installation(path, token, time_limit);
    if (probed.ok()) return std::move(probed).value();
    if (probed.error().is(JavaProbeError::NotRun)) kLog.warn("{}", probed.error().full_description());
    return std::nullopt;
}

bool does_match(const JavaInstallation& installation, std::string_view required) {
    const std::string_view version = installation.version;
    if (version.starts_with(required)) return true;
    // Covers the old numbering: "8" does not begin "1.8.0_392", but it does begin the "8.0_392"
    // left after "1.", while "17" already fits "17.0.9" above.
    return version.starts_with("1.") && version.substr(2).starts_with(required);
}

bool check_java(std::string_view required, const fs::path& path, const std::stop_token& token) {
    const auto installation = get_installation(path, token);
    return installation && does_match(*installation, required);
}

}  // namespace shared::java
