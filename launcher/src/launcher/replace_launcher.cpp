#include "launcher/replace_launcher.hpp"

#include <unistd.h>

#include <cstdio>

#include <fmt/format.h>

#include "archive/unpack.hpp"
#include "config/build_config.hpp"
#include "logs/logs.hpp"
#include "paths/paths.hpp"
#include "platform/platform.hpp"
#include "process/child_process.hpp"
#include "utils/quote_debug.hpp"

namespace launcher::launcher {

namespace fs = std::filesystem;
using shared::Error;
using shared::Status;

namespace {

constexpr shared::logs::Target kLog{"launcher::launcher::replace_launcher"};

std::string quoted(const fs::path& path) { return shared::utils::quote_debug(path.string()); }

Status remove_tree(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return Error::system(fmt::format("Failed to remove {}", quoted(path)), ec);
    return {};
}

Status rename_dir(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) return Error::system(fmt::format("Failed to move {} to {}", quoted(from), quoted(to)), ec);
    return {};
}

// The unpacked copy must be a directory holding the executable where the running one sits in the
// installed copy; otherwise the swap would leave a launcher that cannot start.
Status check_replacement(const shared::platform::UpdateLayout& layout, const fs::path& executable) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(layout.replacement, ec))) {
        return Error(fmt::format("The update holds no {}", quoted(layout.replacement.filename())));
    }
    const fs::path new_executable = layout.replacement / executable.lexically_relative(layout.installed);
    if (!fs::is_regular_file(fs::status(new_executable, ec))) {
        return Error(fmt::format("The update holds no executable at {}", quoted(new_executable)));
    }
    return {};
}

// Unpacks the whole archive into a fresh staging directory and checks it; on failure the staging
// directory is removed again and nothing else has changed.
Status stage(std::string_view archive, const shared::platform::UpdateLayout& layout, const fs::path& executable) {
    TRY(remove_tree(layout.staging));
    TRY(shared::paths::create_dir_all(layout.staging));
    Status staged = shared::archive::unpack_tar_gz(archive, layout.staging);
    if (staged) staged = check_replacement(layout, executable);
    if (!staged) (void)remove_tree(layout.staging);
    return staged;
}

}  // namespace

Status swap_in(const fs::path& installed, const fs::path& replacement, const fs::path& backup) {
    TRY(rename_dir(installed, backup));
    if (Status moved = rename_dir(replacement, installed); !moved) {
        if (Status restored = rename_dir(backup, installed); !restored) {
            return std::move(moved).error().context(
                fmt::format("The old copy stays at {}: {}", quoted(backup), restored.error().full_description()));
        }
        return moved;
    }
    return {};
}

Error replace_launcher(std::string_view archive, const std::vector<std::string>& arguments) {
    // Resolved before anything moves: afterwards the old path names the new executable.
    const fs::path executable = TRY(shared::platform::current_executable());
    const shared::platform::UpdateLayout layout = TRY(shared::platform::update_layout(executable, config::get_data_launcher_name()));

    TRY(stage(archive, layout, executable));
    TRY(remove_tree(layout.backup));
    TRY(swap_in(layout.installed, layout.replacement, layout.backup));
    TRY(remove_tree(layout.backup));
    if (Status removed = remove_tree(layout.staging); !removed) {
        kLog.warn("{}", removed.error().full_description());  // emptied again before the next update
    }

    std::vector<std::string> argv{executable.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    TRY(shared::process::spawn(argv));
    kLog.info("Started the updated launcher");
    std::fflush(nullptr);
    // At once, as after SIGINT: the updater's tasks are still on their threads.
    ::_exit(0);
}

}  // namespace launcher::launcher
