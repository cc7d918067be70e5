#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace launcher::update_app {

// What the update check found; sent once by the check task.
enum class UpdateStatus : std::uint8_t {
    Checking = 0,         // the screen's status while the check runs; never sent
    NeedDownloading = 1,  // the newest build differs from this one
    UpToDate = 2,
    ErrorChecking = 3,
    NoConnection = 4,
};

// How the download (and then the replacement) went; `Ready` owns the archive's bytes.
class DownloadStatus {
public:
    enum class Kind : std::uint8_t {
        Downloading,   // the screen's status while the archive downloads; never sent
        Ready,
        Failed,
        NoConnection,
        ReadOnly,      // the installed copy could not be replaced for lack of permission (set by the replacement)
    };
    using enum Kind;

    DownloadStatus(Kind kind) : kind_(kind) {}  // NOLINT(google-explicit-constructor): plain kinds convert
    static DownloadStatus ready(std::string archive) { return DownloadStatus(Ready, std::move(archive)); }

    Kind kind() const { return kind_; }
    const std::string& archive() const { return archive_; }
    // The archive's bytes, handed to the replacement; the status keeps its kind.
    std::string take_archive() { return std::move(archive_); }

private:
    DownloadStatus(Kind kind, std::string archive) : kind_(kind), archive_(std::move(archive)) {}
    Kind kind_;
    std::string archive_;
};

}  // namespace launcher::update_app
