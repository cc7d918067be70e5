/*
 * Detects where another mount begins, by device number and, where available, by statx, and logs
 * directories left in place.
 */
#include "files/mount_boundary.hpp"

#include <fcntl.h>

#include "files/log.hpp"
#include "utils/quote_debug.hpp"

namespace shared::files {

bool is_other_file_system(int dir, const char* name, const struct stat& info, dev_t device) {
    if (info.st_dev != device) return true;
#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
    struct statx mount_info {};
    // A bind mount within one file system has an equal st_dev; the mask tells whether a clear
    // attribute bit means "no" or "not reported".
    if (::statx(dir, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &mount_info) == 0 &&
        (mount_info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (mount_info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
#else
    (void)dir;
    (void)name;
#endif
    return false;
}

void warn_other_file_system(const std::filesystem::path& path) {
    kLog.warn("Leaving {} in place: it is on another file system", utils::quote_debug(path.native()));
}

}  // namespace shared::files
