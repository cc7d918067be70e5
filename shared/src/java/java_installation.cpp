#include "java/java_installation.hpp"

#include "process/child_process.hpp"
#include "process/find_executable.hpp"
#include "process/wait_with_output.hpp"

namespace shared::java {

namespace fs = std::filesystem;

namespace {

// The executable a path stands for: a bare name along PATH, anything else as it is when it is a
// regular file.
std::optional<fs::path> resolve_executable(const fs::path& path) {
    const std::string& text = path.native();
    if (text.find('/') == std::string::npos) return process::find_executable(text);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

}  // namespace

std::optional<JavaInstallation> get_installation(const fs::path& path, const std::stop_token& token, std::chrono::milliseconds time_limit) {
    auto executable = resolve_executable(path);
    if (!executable) return std::nullopt;
    auto child = process::spawn({executable->string(), "-version"},
                                {.stdin_from = process::Input::Null,
                                 .stdout_to = process::Output::null(),
                                 .stderr_to = process::Output::pipe(),
                                 .new_process_group = true});
    if (!child.ok()) return std::nullopt;
    auto outcome = process::wait_with_output(*child, {.time_limit = time_limit}, token);
    if (!outcome.ok() || outcome->timed_out()) return std::nullopt;
    auto version = parse_java_version(outcome->stderr_bytes);
    if (!version) return std::nullopt;
    return JavaInstallation{std::move(*version), std::move(*executable)};
}

bool does_match(const JavaInstallation& installation, std::string_view required) {
    const std::string_view version = installation.version;
    if (version.starts_with(required)) return true;
    return version.starts_with("1.") && version.substr(2).starts_with(required);
}

bool check_java(std::string_view required, const fs::path& path, const std::stop_token& token) {
    const auto installation = get_installation(path, token);
    return installation && does_match(*installation, required);
}

}  // namespace shared::java
