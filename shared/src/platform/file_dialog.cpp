/*
 * Runs an external dialog program as a child process and turns what it prints into a chosen path.
 * The child is spawned with a pipe on its standard output, then waited for, and each way of ending
 * without a path becomes an empty result.
 */
#include "platform/file_dialog.hpp"

#include "logs/logs.hpp"
#include "process/child_process.hpp"
#include "process/wait_with_output.hpp"

namespace shared::platform {

namespace {

constexpr logs::Target kLog{"shared::platform"};

}  // namespace

std::optional<std::filesystem::path> run_file_dialog(const std::vector<std::string>& argv, const std::filesystem::path& working_dir) {
    using process::Output;
    auto dialog = process::spawn(
        argv, {.working_dir = working_dir, .stdin_from = process::Input::Null, .stdout_to = Output::pipe(), .stderr_to = Output::null()});
    if (!dialog) {
        kLog.debug("No file dialog: {}", dialog.error().full_description());
        return std::nullopt;
    }
    // The user may take as long as they like; the dialog's own output is a path or nothing.
    auto outcome = process::wait_with_output(*dialog, {}, {});
    // The wait itself may fail, may give no exit status, or may give an unsuccessful one; the
    // order of the tests keeps each dereference valid.
    if (!outcome || !outcome->status || !outcome->status->success()) return std::nullopt;
    std::string chosen = std::move(outcome->stdout_bytes);
    // Just one line break goes: "/a/b\n" becomes "/a/b", while a line break belonging to the file
    // name itself survives.
    if (chosen.ends_with('\n')) chosen.pop_back();
    if (chosen.empty()) return std::nullopt;
    return std::filesystem::path(std::move(chosen));
}

}  // namespace shared::platform
