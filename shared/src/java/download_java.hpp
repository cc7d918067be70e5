#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

#include "error/result.hpp"
#include "java/errors.hpp"
#include "java/java_installation.hpp"
#include "progress/progress_bar.hpp"

namespace shared::java {

// The Java package metadata service and how it names this system.
struct JavaPackageService {
    std::string base_url;  // scheme and host, no trailing "/"
    std::string os;        // "macos", "linux"
    std::string arch;      // "x64"

    // The service at `base_url` with this system's names from the platform layer.
    static JavaPackageService for_this_system(std::string base_url);
};

// The query that asks the service for the latest generally available runtime (no JavaFX) of the
// major `version` packed as `archive_type` ("tar.gz", "zip").
std::string get_java_download_params(const JavaPackageService& service, std::string_view version, std::string_view archive_type);

// The name of the directory an archive unpacks to: the last segment of the archive URL's path
// (still percent-encoded) without "." + `archive_type`. It must be one path component.
Result<std::string> get_archive_dir_name(std::string_view archive_url, std::string_view archive_type);

// Downloads the runtime of the major `version` and installs it as "<java_dir>/<version>":
// asks the service for a "tar.gz" package, then for a "zip" one, and takes the first package of
// the first non-empty answer. The archive streams into a private directory in `temp_dir`
// (reported to `progress` by bytes: set_length, inc, finish), bounded by the smaller of the "size"
// the package list gives and http::kRuntimeArchiveLimit, and is unpacked within
// archive::kRuntimeUnpackLimits into a hidden directory inside `java_dir` (see DownloadStaging);
// only once its runtime runs and matches `version` does it replace what stood at the target. Any
// failure or a stop of `token` leaves the old runtime as it was and nothing behind. What
// interrupted downloads left goes first. Gives the installed runtime, probed at its place.
Result<JavaInstallation> download_java(std::string_view version, const std::filesystem::path& java_dir,
                                       const std::filesystem::path& temp_dir, progress::ProgressCounter& progress,
                                       const JavaPackageService& service, const std::stop_token& token);

}  // namespace shared::java
