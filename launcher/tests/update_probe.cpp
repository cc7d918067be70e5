// A program the replacement tests copy into a fake installed copy and start: like the launcher, it
// first undoes an interrupted update, then it replaces the copy it runs from with the archive in
// the file named by $UPDATE_PROBE_ARCHIVE, restarting with its own arguments (the limits and the
// stop step from the environment, as in a test build of the launcher). It exits 0 after starting the new copy; otherwise it prints the error, logs it
// as the updater screen does (standard error) and exits 10 (shown as a failed update) or 11
// (shown as read-only).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/replace_launcher.hpp"
#include "launcher/swap_record.hpp"
#include "platform/platform.hpp"
#include "logs/logs.hpp"
#include "update_app/app.hpp"

int main(int argc, char** argv) {
    const char* archive_path = std::getenv("UPDATE_PROBE_ARCHIVE");
    if (archive_path == nullptr) return 2;
    std::ifstream in(archive_path, std::ios::binary);
    std::ostringstream archive;
    archive << in.rdbuf();
    if (!shared::logs::setup_logger("/dev/null")) return 3;  // records go to standard error as well

    const auto executable = shared::platform::current_executable();
    if (!executable) return 4;
    if (const auto layout = shared::platform::update_layout(*executable, "sorvel_launcher")) {
        if (!launcher::launcher::recover_interrupted_update(*layout)) return 5;
    }

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const shared::Error failure =
        launcher::launcher::replace_launcher(archive.str(), arguments, launcher::launcher::ReplaceOptions::for_this_build(nullptr));
    std::fprintf(stderr, "%s\n", failure.full_description().c_str());
    return launcher::update_app::report_replace_failure(failure) == launcher::update_app::DownloadStatus::ReadOnly ? 11 : 10;
}
