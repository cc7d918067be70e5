/*
 * Finds the installation this process runs from and passes its staging directories to the shared
 * clean-up; when the executable or its layout cannot be determined, the call returns quietly with
 * nothing cleared.
 */
#include "self_update/leftovers.hpp"

#include "config/build_config.hpp"
#include "files/staging_dir.hpp"

namespace launcher::self_update {

void clear_update_leftovers(const shared::platform::UpdateLayout& layout) {
    shared::files::clear_staging_leftovers(layout.work_dir, layout.staging_prefix, "update");
}

void clear_update_leftovers_of_this_copy() {
    const auto executable = shared::platform::current_executable();
    if (!executable) return;
    const auto layout = shared::platform::update_layout(*executable, config::get_data_launcher_name());
    if (layout) clear_update_leftovers(*layout);
}

}  // namespace launcher::self_update
