#include "self_update/leftovers.hpp"

#include <filesystem>
#include <vector>

#include "config/build_config.hpp"
#include "files/remove_tree.hpp"
#include "logs/logs.hpp"
#include "utils/quote_debug.hpp"

namespace launcher::self_update {

namespace fs = std::filesystem;

namespace {

constexpr shared::logs::Target kLog{"launcher::self_update"};

std::vector<fs::path> staging_dirs(const shared::platform::UpdateLayout& layout) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(layout.work_dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with(layout.staging_prefix) && !it->is_symlink(ec) && it->is_directory(ec)) {
            found.push_back(it->path());
        }
    }
    return found;
}

}  // namespace

void clear_update_leftovers(const shared::platform::UpdateLayout& layout) {
    for (const fs::path& staging : staging_dirs(layout)) {
        kLog.info("Removing what an interrupted update left: {}", shared::utils::quote_debug(staging.string()));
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
