#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "error/result.hpp"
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

// A probe that says nothing about the runtime, because the system could not run it (no room for a
// process or a pipe, a wait that failed); the cause follows in the chain.
enum class JavaProbeError { NotRun };

constexpr std::string_view error_message(JavaProbeError error) {
    switch (error) {
        case JavaProbeError::NotRun: return "Failed to run the Java check";
    }
    return "";
}

// Runs the executable with "-version" and reads the version it reports. A path with a "/" must
// name a regular file (links followed; relative to the working directory); a bare name is looked
// up along PATH only. The probe runs in the root directory, gets no input, its standard output is
// dropped, and it is killed after `time_limit`. Its exit status does not matter. Nothing when it
// cannot be found, is no program that can run (not executable, not a binary), runs too long or
// reports no version; JavaProbeError::NotRun when the system could not run or wait for it, and
// RuntimeError::Cancelled when `token` stops.
Result<std::optional<JavaInstallation>> probe_installation(const std::filesystem::path& path, const std::stop_token& token,
                                                           std::chrono::milliseconds time_limit = kProbeTimeLimit);

// probe_installation for the search: a probe that could not run is logged as a warning with its
// cause, and it and a stopped one give nothing.
std::optional<JavaInstallation> get_installation(const std::filesystem::path& path, const std::stop_token& token,
                                                 std::chrono::milliseconds time_limit = kProbeTimeLimit);

// Whether the runtime serves the required major version: its version begins with `required`, or
// with "1." and `required` (8 and older report "1.8.0_392"). A byte-wise prefix test, nothing more.
bool does_match(const JavaInstallation& installation, std::string_view required);

// Whether the executable at `path` runs and reports a version that matches `required`.
bool check_java(std::string_view required, const std::filesystem::path& path, const std::stop_token& token);

}  // namespace shared::java
