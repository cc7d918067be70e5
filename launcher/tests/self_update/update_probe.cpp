// A program the replacement tests copy into a fake installed copy and start: like a launcher at
// its start, it takes the lock of the data directory $UPDATE_PROBE_DATA_DIR (when set) and clears
// what earlier updates left; then it replaces the copy it runs from with the archive in the file
// named by $UPDATE_PROBE_ARCHIVE, the new copy started with the probe's own arguments and handed
// the lock, within $UPDATE_PROBE_START_LIMIT_MS (30 s when unset), and only where the copy holds
// nothing but the launcher's own files. It exits 0 once the new copy has taken over; otherwise it prints the error,
// logs it as the updater screen does (standard error) and exits 10 (shown as a failed update) or
// 11 (shown as read-only).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "logs/logs.hpp"
#include "platform/platform.hpp"
#include "self_update/leftovers.hpp"
#include "self_update/replace_launcher.hpp"
#include "update_app/app.hpp"
#include "utils/data_dir_lock.hpp"

int main(int argc, char** argv) {
    const char* archive_path = std::getenv("UPDATE_PROBE_ARCHIVE");
    if (archive_path == nullptr) return 2;
    std::ifstream in(archive_path, std::ios::binary);
    std::ostringstream archive;
    archive << in.rdbuf();
    if (!shared::logs::setup_logger("/dev/null")) return 3;  // records go to standard error as well

    std::optional<launcher::utils::DataDirLock> lock;
    if (const char* data_dir = std::getenv("UPDATE_PROBE_DATA_DIR")) {
        auto taken = launcher::utils::DataDirLock::acquire(data_dir);
        if (!taken) return 4;
        lock.emplace(std::move(taken).value());
    }
    launcher::self_update::clear_update_leftovers_of_this_copy();

    launcher::self_update::ReplaceOptions options =
        launcher::self_update::ReplaceOptions::for_this_build(lock ? &*lock : nullptr);
    if (const char* limit = std::getenv("UPDATE_PROBE_START_LIMIT_MS")) options.start_limit = std::chrono::milliseconds(std::atoi(limit));
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const shared::Status replaced = launcher::self_update::replace_launcher(archive.str(), arguments, options, {});
    if (replaced) return 0;
    std::fprintf(stderr, "%s\n", replaced.error().full_description().c_str());
    return launcher::update_app::report_replace_failure(replaced.error()) == launcher::update_app::DownloadStatus::ReadOnly ? 11 : 10;
}
