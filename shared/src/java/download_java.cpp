#include "java/download_java.hpp"

#include <array>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "archive/unpack.hpp"
#include "files/file_descriptor.hpp"
#include "files/file_io.hpp"
#include "http/client.hpp"
#include "http/url_path.hpp"
#include "java/download_staging.hpp"
#include "java/package_list.hpp"
#include "paths/paths.hpp"
#include "platform/platform.hpp"
#include "runtime/cancelled.hpp"
#include "utils/quote_debug.hpp"
#include "utils/utf8.hpp"

namespace shared::java {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 2> kArchiveTypes = {"tar.gz", "zip"};
constexpr std::string_view kPackagesPath = "/metadata/v1/zulu/packages/";

std::string shown(const fs::path& path) { return utils::quote_debug(path.native()); }

// Held while a runtime is swapped into its place and probed there, so that two downloads of one
// version never interleave their renames or move a runtime away under its probe.
std::mutex& install_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The archive in its own directory; inside the runtime's staging directory, where the archive
// unpacks, and where the replaced runtime waits until the new one is in place (they go with it).
constexpr std::string_view kArchiveName = "archive";
constexpr std::string_view kUnpackedName = "unpacked";
constexpr std::string_view kPreviousName = "previous";

// Writes the archive's body to its file as it arrives, within its limit, counting bytes on the bar.
class ArchiveSink final : public http::ResponseSink {
public:
    ArchiveSink(int fd, http::BodyLimit limit, progress::ProgressCounter& progress) : fd_(fd), limit_(limit), progress_(progress) {}

    Status on_head(const http::ResponseHead& head) override {
        TRY(http::check_status(head));
        TRY(http::check_streamed_head(head, limit_));
        url_ = head.url;
        progress_.set_length(head.content_length.value_or(0));
        return {};
    }
    Status on_chunk(std::string_view chunk) override {
        if (chunk.size() > limit_.bytes - written_) return http::body_limit_error(url_, limit_);
        TRY(files::write_all(fd_, chunk));
        written_ += chunk.size();
        progress_.inc(chunk.size());
        return {};
    }

private:
    int fd_;
    http::BodyLimit limit_;
    progress::ProgressCounter& progress_;
    std::string url_;
    std::uint64_t written_ = 0;
};

// The first package the service lists: where its archive is, and the size it gives for it.
struct Package {
    std::string archive_url;
    std::optional<std::uint64_t> size;
};

// The first package the service lists for this archive type; nothing when it lists none.
Result<std::optional<Package>> find_package(const http::Client& client, const JavaPackageService& service, std::string_view version,
                                            std::string_view archive_type, const std::stop_token& token) {
    const std::string url = fmt::format("{}{}?{}", service.base_url, kPackagesPath, get_java_download_params(service, version, archive_type));
    const http::Response response = TRY(client.get(url, http::kPackageListLimit, token));
    TRY(response.check_status());
    auto list = read_package_list(utils::utf8_lossy(response.body));
    if (!list.ok()) return http::decode_error(response.head.url, std::move(list).error());
    if (!list->is_array) return JavaDownloadError::NoVersionsArray;
    if (list->empty) return std::optional<Package>();
    if (!list->first_download_url) return JavaDownloadError::NoDownloadURL;
    return std::optional<Package>(Package{std::move(*list->first_download_url), list->first_size});
}

// Streams the archive into `path`, bounded by the smaller of the size the package list gives and
// the limit of a runtime's archive.
Status fetch_archive(const http::Client& client, const Package& package, const fs::path& path, progress::ProgressCounter& progress,
                     const std::stop_token& token) {
    files::FileDescriptor file = TRY(files::create_fresh_file(path));
    ArchiveSink sink(file.get(), http::declared_or(package.size, http::kRuntimeArchiveLimit), progress);
    TRY(client.stream(http::Request::get(package.archive_url), sink, token));
    if (file.close() != 0) return Error::system(fmt::format("Failed to write {}", shown(path)), std::error_code(errno, std::generic_category()));
    return {};
}

// Puts the unpacked runtime at `target`, moving what stood there into the staging directory; on
// failure the old runtime is put back.
Status swap_in(const fs::path& unpacked, const fs::path& target, const fs::path& staging) {
    const fs::path previous = staging / kPreviousName;
    std::error_code ec;
    const bool had_previous = fs::exists(fs::symlink_status(target, ec));
    if (had_previous && ::rename(target.c_str(), previous.c_str()) != 0) {
        return Error::system(fmt::format("Failed to move {} aside", shown(target)), std::error_code(errno, std::generic_category()));
    }
    if (::rename(unpacked.c_str(), target.c_str()) != 0) {
        const std::error_code cause(errno, std::generic_category());
        if (had_previous) ::rename(previous.c_str(), target.c_str());
        return Error::system(fmt::format("Failed to move the new runtime to {}", shown(target)), cause);
    }
    return {};
}

Result<JavaInstallation> install_from(const http::Client& client, const Package& package, std::string_view archive_type,
                                      std::string_view version, const fs::path& java_dir, const fs::path& temp_dir,
                                      progress::ProgressCounter& progress, const std::stop_token& token) {
    const std::string dir_name = TRY(get_archive_dir_name(package.archive_url, archive_type));

    TRY(paths::create_dir_all(java_dir));
    clear_download_leftovers(java_dir, temp_dir);
    files::StagingDir archive_dir = TRY(archive_staging(temp_dir));
    const fs::path archive = archive_dir.path() / fmt::format("{}.{}", kArchiveName, archive_type);
    TRY(fetch_archive(client, package, archive, progress, token));
    progress.finish();

    files::StagingDir staging = TRY(runtime_staging(java_dir, version));
    const fs::path unpacked_dir = staging.path() / kUnpackedName;
    TRY(paths::create_dir_all(unpacked_dir));
    const auto format = archive_type == "zip" ? archive::ArchiveFormat::Zip : archive::ArchiveFormat::TarGz;
    TRY(archive::unpack(archive, format, unpacked_dir, archive::kRuntimeUnpackLimits, token));
    archive_dir.remove();  // its room is not needed any more

    const fs::path unpacked = unpacked_dir / dir_name;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(unpacked, ec))) {
        return Error::system(fmt::format("The archive holds no directory {}", utils::quote_debug(dir_name)),
                             std::make_error_code(std::errc::no_such_file_or_directory));
    }
    const bool runs = check_java(version, unpacked / "bin" / "java", token);
    if (token.stop_requested()) return runtime::RuntimeError::Cancelled;
    if (!runs) return JavaDownloadError::InvalidDownloadedJava;

    const fs::path target = java_dir / version;
    // The probe of the installed copy holds the lock too: another download of this version would
    // otherwise move this runtime away while it still runs.
    std::lock_guard lock(install_mutex());
    TRY(swap_in(unpacked, target, staging.path()));
    staging.remove();  // with the replaced runtime
    auto installed = get_installation(target / "bin" / "java", token);
    if (token.stop_requested()) return runtime::RuntimeError::Cancelled;
    if (!installed) return JavaDownloadError::InvalidDownloadedJava;
    return std::move(*installed);
}

}  // namespace

JavaPackageService JavaPackageService::for_this_system(std::string base_url) {
    return {std::move(base_url), std::string(platform::java_package_os()), std::string(platform::java_package_arch())};
}

std::string get_java_download_params(const JavaPackageService& service, std::string_view version, std::string_view archive_type) {
    return fmt::format("java_version={}&os={}&arch={}&archive_type={}&java_package_type=jre&javafx_bundled=false&latest=true&release_status=ga",
                       version, service.os, service.arch, archive_type);
}

Result<std::string> get_archive_dir_name(std::string_view archive_url, std::string_view archive_type) {
    const std::string path = TRY(http::url_path(archive_url));
    if (path.empty()) return JavaDownloadError::NoFileNameInURL;
    std::string_view name = path;
    name.remove_prefix(name.rfind('/') + 1);  // npos + 1 is 0: a path without "/" is one segment
    const std::string extension = fmt::format(".{}", archive_type);
    if (!name.ends_with(extension)) return JavaDownloadError::NoFileExtensionInURL;
    name.remove_suffix(extension.size());
    TRY(paths::check_path_component(name));
    return std::string(name);
}

Result<JavaInstallation> download_java(std::string_view version, const fs::path& java_dir, const fs::path& temp_dir,
                                       progress::ProgressCounter& progress, const JavaPackageService& service,
                                       const std::stop_token& token) {
    // The version names the runtime's directory.
    TRY(paths::check_path_component(version));
    const http::Client client = TRY(http::Client::create());
    for (const std::string_view archive_type : kArchiveTypes) {
        const std::optional<Package> package = TRY(find_package(client, service, version, archive_type, token));
        if (!package) continue;
        return install_from(client, *package, archive_type, version, java_dir, temp_dir, progress, token);
    }
    return JavaDownloadError::NoJavaVersionsAvailable;
}

}  // namespace shared::java
