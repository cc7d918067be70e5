#include "self_update/leftovers.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "config/build_config.hpp"
#include "files/mount_boundary.hpp"
#include "files/remove_tree.hpp"
#include "logs/logs.hpp"
#include "self_update/staging_lock.hpp"
#include "utils/quote_debug.hpp"

namespace launcher::self_update {

namespace fs = std::filesystem;

using shared::utils::quote_path;

namespace {

constexpr shared::logs::Target kLog{"launcher::self_update"};

// The staging directories of `layout`, neither links nor mounts of their own: what lies on another
// file system is the player's, whatever its name.
std::vector<fs::path> staging_dirs(const shared::platform::UpdateLayout& layout) {
    std::vector<fs::path> found;
    struct stat work_dir {};
    if (::stat(layout.work_dir.c_str(), &work_dir) != 0) return found;
    std::error_code ec;
    for (fs::directory_iterator it(layout.work_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        struct stat info {};
        if (!path.filename().string().starts_with(layout.staging_prefix) || ::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            continue;
        }
        if (shared::files::is_other_file_system(AT_FDCWD, path.c_str(), info, work_dir.st_dev)) {
            shared::files::warn_other_file_system(path);
            continue;
        }
        found.push_back(path);
    }
    return found;
}

}  // namespace

void clear_update_leftovers(const shared::platform::UpdateLayout& layout) {
    for (const fs::path& staging : staging_dirs(layout)) {
        const auto lock = StagingLock::take(staging);
        if (!lock.ok()) {
            if (!lock.error().is(StagingLockError::Gone)) kLog.info("Leaving {}: {}", quote_path(staging), lock.error().full_description());
            continue;
        }
        kLog.info("Removing what an interrupted update left: {}", quote_path(staging));
        if (shared::Status removed = shared::files::remove_file_or_dir(staging); !removed) kLog.warn("{}", removed.error().full_description());
    }
}

void clear_update_leftovers_of_this_copy() {
    const auto executable = shared::platform::current_executable();
    if (!executable) return;
    const auto layout = shared::platform::update_layout(*executable, config::get_data_launcher_name());
    if (layout) clear_update_leftovers(*layout);
}

}  // namespace launcher::self_update
