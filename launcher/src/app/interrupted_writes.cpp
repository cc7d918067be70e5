#include "app/interrupted_writes.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "auth/auth_storage.hpp"
#include "files/file_io.hpp"
#include "logs/logs.hpp"
#include "utils/quote_debug.hpp"
#include "version/instance_storage.hpp"

namespace launcher::app {

namespace fs = std::filesystem;

namespace {

constexpr shared::logs::Target kLog{"launcher::app::interrupted_writes"};

bool is_plain_file(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void log_removed(const fs::path& path) {
    kLog.info("Removed what an interrupted write left: {}", shared::utils::quote_debug(path.native()));
}

void remove_leftover(const fs::path& path) {
    if (!is_plain_file(path)) return;
    if (::unlink(path.c_str()) != 0) {
        if (errno != ENOENT) kLog.warn("Failed to remove {}: {}", shared::utils::quote_debug(path.native()), std::strerror(errno));
        return;
    }
    log_removed(path);
}

void remove_save_leftovers(const fs::path& file) {
    const auto removed = shared::files::remove_atomic_write_leftovers(file);
    if (!removed) {
        kLog.warn("{}", removed.error().full_description());
        return;
    }
    for (const fs::path& path : *removed) log_removed(path);
}

// In a directory of version documents: what an interrupted save or download (the download engine's
// "<target>.tmp") of one of them left; `is_document` says which names are the directory's documents.
template <class IsDocument>
void clear_document_dir(const fs::path& dir, IsDocument is_document) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto saved = shared::files::atomic_write_target(name);
        constexpr std::string_view kDownloadSuffix = ".tmp";
        const bool downloaded =
            name.ends_with(kDownloadSuffix) && is_document(std::string_view(name).substr(0, name.size() - kDownloadSuffix.size()));
        if ((saved && is_document(*saved)) || downloaded) remove_leftover(it->path());
    }
}

// "versions/<id>/<id>.json" and "versions_extra/<name>.json".
void clear_version_documents(const fs::path& launcher_dir) {
    std::error_code ec;
    for (fs::directory_iterator it(launcher_dir / "versions", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_symlink(ec) || !it->is_directory(ec)) continue;
        const std::string document = it->path().filename().string() + ".json";
        clear_document_dir(it->path(), [&](std::string_view name) { return name == document; });
    }
    clear_document_dir(launcher_dir / "versions_extra",
                       [](std::string_view name) { return name.size() > 5 && !name.starts_with('.') && name.ends_with(".json"); });
}

}  // namespace

void clear_interrupted_writes(const config::Config& config) {
    if (const auto config_file = config::config_path()) remove_save_leftovers(*config_file);
    const auto launcher_dir = config.get_launcher_dir();
    if (!launcher_dir) return;
    remove_save_leftovers(*launcher_dir / auth::kAuthDataFileName);
    remove_save_leftovers(*launcher_dir / version::kInstancesFileName);
    clear_version_documents(*launcher_dir);
}

}  // namespace launcher::app
