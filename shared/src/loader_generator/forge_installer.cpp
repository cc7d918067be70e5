/*
 * Downloads a loader's installer, runs it with a suitable Java in a work directory and reports the
 * version id it installed. install_forge drives the steps: find or download Java, fetch the
 * installer and compare it with its published digest, prepare the directory, run the program, then
 * read the id from the profiles file the installer filled in. A marker file written at the very
 * end lets later calls skip everything but reading that id. The steps share state only through
 * files in the work directory, so their order matters.
 */
#include "loader_generator/forge_installer.hpp"

#include <fmt/format.h>

#include "files/file_io.hpp"
#include "files/sha1.hpp"
#include "http/client.hpp"
#include "http/published_digest.hpp"
#include "java/download_java.hpp"
#include "java/find_java.hpp"
#include "json/json.hpp"
#include "logs/logs.hpp"
#include "paths/paths.hpp"
#include "platform/platform.hpp"
#include "process/child_process.hpp"
#include "process/wait_with_output.hpp"
#include "runtime/cancelled.hpp"
#include "utils/quote_debug.hpp"
#include "http/request.hpp"
#include "utils/utf8.hpp"

namespace shared::loader_generator {

namespace fs = std::filesystem;

namespace {

inline constexpr logs::Target kLog{"shared::loader_generator::forge"};

// Its presence alone says that an installation in this directory ran to the end; the content is
// empty and never read.
constexpr std::string_view kMarker = "forge.lock";
constexpr std::string_view kProfiles = "launcher_profiles.json";
// Starting content for the installer to add its profile to. If it adds none, read_installed_id
// finds the map empty and reports NoForgeProfiles.
constexpr std::string_view kEmptyProfiles = R"({"profiles":{}})";
constexpr std::string_view kStdoutLog = "installer-stdout.log";
constexpr std::string_view kStderrLog = "installer-stderr.log";
// Searched for in the installer's stderr to tell an installer that does not know the option from
// one that really failed.
constexpr std::string_view kUnknownOption = "'installClient' is not a recognized option";

// The digest the repository publishes beside the installer, checked against its bytes.
Status check_published_digest(const http::Client& client, const std::string& url, std::string_view bytes,
                              const runtime::TaskContext& context) {
    // 40 is the length of a SHA-1 in hex, two digits for each of its 20 bytes. A missing digest is
    // no error, but a failed lookup ends the installation.
    const std::optional<std::string> expected = TRY(http::fetch_published_digest(client, url + ".sha1", 40, context.stop_token()));
    if (!expected) {
        kLog.info("No SHA-1 published for {}, the installer is not checked", utils::excerpt(url));
        return {};
    }
    auto sha1 = TRY(files::Sha1::create());
    sha1.update(bytes);
    const std::string actual = sha1.hex_digest();
    if (actual != *expected) {
        return Error(ForgeInstallerError::DigestMismatch, fmt::format("Installer {} has SHA-1 {}, expected {}", url, actual, *expected));
    }
    return {};
}

// Text for the log only. The process is started from the argument list itself, so this quoting has
// no effect on what runs.
std::string quoted_command(const std::string& work_dir, const std::vector<std::string>& argv) {
    std::string text = "cd " + utils::quote_debug(work_dir) + " &&";
    for (const std::string& arg : argv) text += " " + utils::quote_debug(arg);
    return text;
}

std::string describe_status(const process::ExitStatus& status) {
    // An exit code wins over a signal; "signal: 0" appears when neither is known.
    if (status.code) return fmt::format("exit status: {}", *status.code);
    return fmt::format("signal: {}", status.signal.value_or(0));
}

// The error text travels with the status because run_forge_command searches it for the rejected
// option and uses it as the error message. Standard output stays in its file until a failure is
// logged.
struct Finished {
    process::ExitStatus status;
    std::string stderr_text;
};

// Runs the installer once and waits for it; its output goes to the two log files.
Result<Finished> run_installer(const std::vector<std::string>& argv, const std::string& work_dir,
                               const runtime::TaskContext& context) {
    const fs::path dir(work_dir);
    process::SpawnOptions options;
    // The installer is given "." as its target, so this directory decides where it installs.
    options.working_dir = dir;
    // Files instead of pipes: nobody has to drain the output while the installer runs, and it can
    // still be read afterwards.
    options.stdout_to = process::Output::file(dir / kStdoutLog);
    options.stderr_to = process::Output::file(dir / kStderrLog);
    options.new_process_group = true;  // a cancel reaches whatever the installer starts
    process::ChildProcess child = TRY(process::spawn(argv, options));
    const process::WaitOutcome outcome = TRY(process::wait_with_output(child, {}, context.stop_token()));
    const std::string stderr_bytes = TRY(files::read_file(dir / kStderrLog));
    // The output may be in any encoding; invalid bytes are replaced, so they cannot turn a
    // finished run into an error.
    return Finished{*outcome.status, utils::utf8_lossy(stderr_bytes)};
}

// The three paths of a run, in the order they are resolved.
Result<std::vector<std::string>> resolve_paths(const fs::path& java, const fs::path& work_dir, const fs::path& installer) {
    // Each path must already exist, and the first one that cannot be resolved decides the error.
    // Callers rely on the positions: 0 is Java, 1 the work directory, 2 the installer.
    std::string java_text = TRY(to_abs_path_str(java));
    std::string work_text = TRY(to_abs_path_str(work_dir));
    std::string installer_text = TRY(to_abs_path_str(installer));
    return std::vector<std::string>{std::move(java_text), std::move(work_text), std::move(installer_text)};
}

// Takes the id from the first profile in the map's order. This relies on install_forge having
// reset the file to no profiles before the run, so that what it holds comes from the installer.
Result<std::string> read_installed_id(const fs::path& work_dir) {
    const std::string text = TRY(files::read_text_file(work_dir / kProfiles));
    const LauncherProfiles profiles = TRY(json::read<LauncherProfiles>(text));
    if (profiles.profiles.empty()) return ForgeError::NoForgeProfiles;
    std::string id = profiles.profiles.begin()->second.last_version_id;
    TRY(paths::check_path_component(id));  // it becomes a directory and a file name
    return id;
}

// The installer's runtime: an installed one of the required major version, else a download.
Result<fs::path> installer_java(const version::VersionMetadata& game, const fs::path& java_dir,
                                progress::ProgressCounter& progress, const LoaderEndpoints& endpoints,
                                const fs::path& temp_dir, const runtime::TaskContext& context) {
    // Stays in force when the game's document names no Java version; a document that asks for
    // major version 17 turns it into "17".
    std::string major = "8";
    if (game.java_version) {
        major = std::to_string(game.java_version->major_version);
    } else {
        kLog.warn("Java version not found, using default");
    }
    kLog.info("Getting java {}", major);
    const auto found = java::get_java(major, java_dir, platform::java_search_locations(), context.stop_token());
    // This must come before the test of the search result: a search ended by a cancel must not be
    // taken for "nothing found" and start a download.
    if (context.stop_requested()) return runtime::RuntimeError::Cancelled;
    if (found) return *found;
    kLog.info("Java installation not found, downloading");
    const java::JavaInstallation downloaded =
        TRY(java::download_java(major, java_dir, temp_dir, progress, java::JavaPackageService::for_this_system(endpoints.java_packages),
                                context.stop_token()));
    return downloaded.path;
}

}  // namespace

// Forge's repository puts the game version in front: 1.20.1 and 47.2.0 give "1.20.1-47.2.0". A
// resolved version that ends in the game version keeps that ending, so 10.13.4.1614-1.7.10 becomes
// "1.7.10-10.13.4.1614-1.7.10". NeoForge versions are used unchanged.
std::string installer_version(Loader loader, std::string_view game_version, std::string_view loader_version) {
    if (loader == Loader::Forge) return fmt::format("{}-{}", game_version, loader_version);
    return std::string(loader_version);
}

std::string installer_file_name(Loader loader, std::string_view installer_version) {
    return fmt::format("{}-{}-installer.jar", lower_name(loader), installer_version);
}

std::string installer_url(Loader loader, std::string_view installer_version, const LoaderEndpoints& endpoints) {
    // The version appears twice, as a directory and inside the file name:
    // ".../forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar". Only the part before it depends
    // on the loader.
    const std::string repository = loader == Loader::Forge ? endpoints.forge_maven + "/net/minecraftforge/forge/"
                                                           : endpoints.neoforge_maven + "/releases/net/neoforged/neoforge/";
    return repository + http::encode_path_segment(installer_version) + "/" +
           http::encode_path_segment(installer_file_name(loader, installer_version));
}

Result<fs::path> download_forge_installer(std::string_view installer_version, const fs::path& work_dir, Loader loader,
                                          const LoaderEndpoints& endpoints, const runtime::TaskContext& context) {
    const std::string file_name = installer_file_name(loader, installer_version);
    // The name contains a version from outside and becomes a file in the work directory, so it is
    // checked before any request is made.
    TRY(paths::check_path_component(file_name));
    const std::string url = installer_url(loader, installer_version, endpoints);
    const fs::path target = work_dir / file_name;

    const http::Client client = TRY(http::Client::create());
    const http::Response response = TRY(client.get(url, http::kInstallerLimit, context.stop_token()));
    TRY(http::check_success(response.head));
    // The installer is a program that is about to run: check it before it reaches the disk.
    TRY(check_published_digest(client, url, response.body, context));
    // Written atomically, so an interrupted write leaves no partial jar under the installer's
    // name.
    TRY(files::write_file_atomically(target, response.body));
    return target;
}

Result<std::string> to_abs_path_str(const fs::path& path) {
    std::error_code ec;
    // Canonical form needs an existing path and follows links. The overload with an error code
    // reports a failure as a value instead of throwing.
    const fs::path resolved = fs::canonical(path, ec);
    if (ec) return Error::system(fmt::format("Failed to resolve {}", utils::quote_debug(path.native())), ec);
    return utils::utf8_lossy(resolved.native());
}

// Runs the installer with --installClient first and, if that option is unknown to it, once more
// without arguments. Java, the installer and the work directory must exist beforehand. Success
// means exit status success only; whether a profile was recorded is for read_installed_id to find
// out.
Status run_forge_command(const fs::path& java, const fs::path& installer, const fs::path& work_dir,
                         const runtime::TaskContext& context) {
    const std::vector<std::string> paths = TRY(resolve_paths(java, work_dir, installer));
    const std::vector<std::string> argv{paths[0], "-jar", paths[2], "--installClient", "."};
    kLog.info("Running forge installer: {}", quoted_command(paths[1], argv));
    const Finished first = TRY(run_installer(argv, paths[1], context));
    if (first.status.success()) return {};

    // Only this failure is worth a second run. Any other one would most likely repeat itself, so
    // it is logged and returned below.
    if (first.stderr_text.find(kUnknownOption) != std::string::npos) {
        kLog.info("Retrying without '--installClient' argument.");
        const std::vector<std::string> again = TRY(resolve_paths(java, work_dir, installer));
        const Finished rerun = TRY(run_installer({again[0], "-jar", again[2]}, again[1], context));
        if (rerun.status.success()) return {};
        return Error(fmt::format("Command failed: {}", first.stderr_text));
    }

    const auto stdout_bytes = files::read_file(fs::path(paths[1]) / kStdoutLog);
    // An unreadable log counts as empty, so that it does not replace the installer's own failure
    // with a file error.
    const std::string stdout_text = stdout_bytes.ok() ? utils::utf8_lossy(*stdout_bytes) : std::string();
    kLog.error("Command failed: Output {{ status: {}, stdout: {}, stderr: {} }}", describe_status(first.status),
               utils::quote_debug(stdout_text), utils::quote_debug(first.stderr_text));
    // The caller gets the installer's stderr as the message; status and standard output are found
    // only in the log.
    return Error(first.stderr_text);
}

// Returns the id the installer recorded, from a new run or an earlier one. A failure at any step
// leaves the marker unwritten, so the next call goes through the whole installation again in the
// same directory.
Result<std::string> install_forge(const fs::path& work_dir, const fs::path& java_dir, std::string_view loader_version,
                                  const std::shared_ptr<progress::ProgressBar<std::string>>& progress,
                                  const version::VersionMetadata& game, Loader loader, const LoaderEndpoints& endpoints,
                                  const fs::path& temp_dir, const runtime::TaskContext& context) {
    TRY(paths::create_dir_all(work_dir));
    const fs::path marker = work_dir / kMarker;
    // A marked directory needs neither Java nor a download, only its profiles file.
    if (paths::exists_following_links(marker)) {
        kLog.info("Forge {} already present, skipping installation", loader_version);
    } else {
        TRY(paths::check_path_component(game.id));  // it names a directory of the work directory
        const fs::path java = TRY(installer_java(game, java_dir, *progress, endpoints, temp_dir, context));
        kLog.info("Downloading forge installer");
        const fs::path installer =
            TRY(download_forge_installer(installer_version(loader, game.id, loader_version), work_dir, loader, endpoints, context));
        TRY(paths::create_dir_all(work_dir / "versions" / game.id));
        // Replaces whatever an earlier unfinished run left, so the id read afterwards cannot be a
        // leftover of that run.
        TRY(files::write_file_atomically(work_dir / kProfiles, kEmptyProfiles));
        TRY(run_forge_command(java, installer, work_dir, context));
    }

    // Read before the marker is written: an installer that exits with success but records no
    // usable profile must not count as installed, or every later call would skip it and fail here.
    std::string id = TRY(read_installed_id(work_dir));
    if (!paths::exists_following_links(marker)) TRY(files::write_file_atomically(marker, ""));
    return id;
}

}  // namespace shared::loader_generator
