#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "java/version_output.hpp"

namespace shared::java {

// A probed Java runtime: the version its executable reported and the executable that was run.
struct JavaInstallation {
    std::string version;  // "17.0.9", "1.8.0_392"
    std::filesystem::path path;

    bool operator==(const JavaInstallation&) const = default;
};

// How long a probe may run before it is killed and counts as no installation.
inline constexpr std::chrono::milliseconds kProbeTimeLimit = std::chrono::seconds(10);

// Runs the executable with "-version" and reads the version it reports. A path with a "/" must
// name a regular file (links followed; relative to the working directory); a bare name is looked
// up along PATH only. The probe gets no input, its standard output is dropped, and it is killed
// after `time_limit` or when `token` stops. Its exit status does not matter. Nothing when it
// cannot be found or started, runs too long, is stopped, or reports no version.
std::optional<JavaInstallation> get_installation(const std::filesystem::path& path, const std::stop_token& token,
                                                 std::chrono::milliseconds time_limit = kProbeTimeLimit);

// Whether the runtime serves the required major version: its version begins with `required`, or
// with "1." and `required` (8 and older report "1.8.0_392"). A byte-wise prefix test, nothing more.
bool does_match(const JavaInstallation& installation, std::string_view required);

// Whether the executable at `path` runs and reports a version that matches `required`.
bool check_java(std::string_view required, const std::filesystem::path& path, const std::stop_token& token);

}  // namespace shared::java
