#pragma once

// Installs Forge or NeoForge by running the loader's own installer (a Java program) in a private
// work directory, where it leaves a version document, a "libraries" tree and its profile.
//
// Work directory:
//   forge.lock                   empty; written last, after a successful run: later runs skip
//                                Java, download and installer and only read the profile
//   <loader>-<v>-installer.jar   the downloaded installer, replaced on every run
//   launcher_profiles.json       {"profiles":{}} before the run; the installer adds its profile
//   versions/<game version>/     created empty before the run
//   installer-stdout.log,        the installer's output, kept
//   installer-stderr.log

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "json/codec.hpp"
#include "loader_generator/endpoints.hpp"
#include "loader_generator/loader.hpp"
#include "progress/progress_bar.hpp"
#include "runtime/runtime.hpp"
#include "version/version_metadata.hpp"

namespace shared::loader_generator {

enum class ForgeInstallerError {
    DigestMismatch,  // the installer's bytes do not have the published SHA-1
};

constexpr std::string_view error_message(ForgeInstallerError error) {
    switch (error) {
        case ForgeInstallerError::DigestMismatch: return "Installer has the wrong SHA-1";
    }
    return "";
}

struct ProfileInfo {
    std::string last_version_id;

    static constexpr std::string_view json_name = "ProfileInfo";
    static constexpr auto json_fields() { return std::tuple{json::required("lastVersionId", &ProfileInfo::last_version_id)}; }
    bool operator==(const ProfileInfo&) const = default;
};

// "launcher_profiles.json" as far as it is read: the profiles in document order.
struct LauncherProfiles {
    json::OrderedMap<ProfileInfo> profiles;

    static constexpr std::string_view json_name = "LauncherProfiles";
    static constexpr auto json_fields() { return std::tuple{json::required("profiles", &LauncherProfiles::profiles)}; }
    bool operator==(const LauncherProfiles&) const = default;
};

// Forge: "<game version>-<loader version>"; NeoForge: the loader version alone.
std::string installer_version(Loader loader, std::string_view game_version, std::string_view loader_version);
// "<forge|neoforge>-<installer version>-installer.jar"
std::string installer_file_name(Loader loader, std::string_view installer_version);
// "<maven>/net/minecraftforge/forge/" or "<neoforge maven>/releases/net/neoforged/neoforge/",
// then "<installer version>/<installer file name>".
std::string installer_url(Loader loader, std::string_view installer_version, const LoaderEndpoints& endpoints);

// Downloads the installer whole into memory and writes it to "<work dir>/<installer file name>".
// When the repository publishes "<installer URL>.sha1", the bytes must have that digest; a 404
// there means none is published (logged); any other answer, or a digest file that cannot be
// read, fails before anything is written.
Result<std::filesystem::path> download_forge_installer(std::string_view installer_version, const std::filesystem::path& work_dir,
                                                       Loader loader, const LoaderEndpoints& endpoints,
                                                       const runtime::TaskContext& context);

// The path made absolute with every link resolved (it must exist), as UTF-8 text (other bytes
// replaced by U+FFFD).
Result<std::string> to_abs_path_str(const std::filesystem::path& path);

// Runs "<java> -jar <installer> --installClient ." in the work directory, in a process group of
// its own, its output going to the two log files; an installer that does not know
// "--installClient" is run again without it. Fails with the installer's standard error text
// ("Command failed: <first run's text>" when the rerun fails too). When the context's token stops,
// the whole group is killed and reaped before this returns RuntimeError::Cancelled.
Status run_forge_command(const std::filesystem::path& java, const std::filesystem::path& installer,
                         const std::filesystem::path& work_dir, const runtime::TaskContext& context);

// Installs the loader in `work_dir` unless its marker says it is there, and returns the id of
// the version the installer created (its first profile's "lastVersionId"). The installer's Java
// is the first installed runtime of the game's major version (8 when the document names none),
// else one downloaded into `java_dir` (its archive passing through `temp_dir`, its bytes
// reported to `progress`); it is not recorded anywhere else. A failed or cancelled run leaves
// what it wrote and no marker.
Result<std::string> install_forge(const std::filesystem::path& work_dir, const std::filesystem::path& java_dir,
                                  std::string_view loader_version,
                                  const std::shared_ptr<progress::ProgressBar<std::string>>& progress,
                                  const version::VersionMetadata& game, Loader loader, const LoaderEndpoints& endpoints,
                                  const std::filesystem::path& temp_dir, const runtime::TaskContext& context);

}  // namespace shared::loader_generator
