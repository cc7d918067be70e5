#pragma once

// The instances this machine knows: the stored list ("local_instances.json" in the launcher
// directory: what each instance was last synchronised at, or created with) and the operator's
// list from the last successful instance-manifest fetch. Instances are identified by name
// (VersionInfo::get_name), compared byte for byte; a lookup takes the first entry that matches.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "config/runtime_config.hpp"
#include "files/staging_dir.hpp"
#include "json/codec.hpp"
#include "runtime/runtime.hpp"
#include "version/version_manifest.hpp"

namespace launcher::version {

using shared::version::VersionInfo;

// The stored list's file in the launcher directory.
inline constexpr std::string_view kInstancesFileName = "local_instances.json";

enum class InstanceStatus : std::uint8_t { Missing = 0, Outdated = 1, UpToDate = 2 };

}  // namespace launcher::version

// Stored as its name, compared exactly.
template <>
struct shared::json::EnumNames<launcher::version::InstanceStatus> {
    static constexpr std::string_view name = "InstanceStatus";
    static constexpr std::array values{
        std::pair{launcher::version::InstanceStatus::Missing, std::string_view("Missing")},
        std::pair{launcher::version::InstanceStatus::Outdated, std::string_view("Outdated")},
        std::pair{launcher::version::InstanceStatus::UpToDate, std::string_view("UpToDate")},
    };
};

namespace launcher::version {

struct LocalInstance {
    VersionInfo version_info;
    InstanceStatus status = InstanceStatus::Outdated;

    static constexpr std::string_view json_name = "LocalInstance";
    static constexpr auto json_fields() {
        using namespace shared::json;
        return std::tuple{required("version_info", &LocalInstance::version_info), required("status", &LocalInstance::status)};
    }
    bool operator==(const LocalInstance&) const = default;
};

// Owned by the main window and used on its thread only. The operations that change the stored
// list save it at once; their file work runs on the runtime's blocking pool while the caller
// waits. A failed save is logged and the operation still completes: the list in memory is the
// truth, and the next successful save writes it.
class InstanceStorage {
public:
    // Reads the stored list. A missing file gives an empty list silently; a file that cannot be
    // read or parsed (a FIFO, a device, more than utils::kStoredFileLimit) is moved aside
    // ("local_instances.json.damaged-<time>") with a warning and the list starts empty. The server
    // list starts absent. What an interrupted removal left beside the instance folders (a staging
    // directory that bears the launcher's mark) is removed in detached tasks; the list plays no part.
    static InstanceStorage load(const config::Config& config, shared::runtime::Runtime& runtime);

    // The instance called `name` with its status. For a published instance the entry is the
    // server's, `UpToDate` when the stored entry equals it in every field, `Outdated` when not,
    // `Missing` when nothing is stored; otherwise the stored entry as it is.
    std::optional<LocalInstance> get_instance(std::string_view name) const;

    // After a successful synchronisation of `synchronised`. A published instance gets one stored
    // entry, `UpToDate`, at the end of the list, holding the entry that was synchronised (so a
    // description published meanwhile shows `Outdated`); a local-only one is marked `UpToDate` in
    // place. An unknown name only logs a warning.
    void mark_downloaded(const VersionInfo& synchronised, const config::Config& config, shared::runtime::Runtime& runtime);

    // Appends a newly created instance as `Outdated`.
    void add_instance(VersionInfo version_info, const config::Config& config, shared::runtime::Runtime& runtime);

    // Moves the instance's directory into the temporary directory as "<name>_<n>" (the smallest
    // free n), or, when that directory is on another file system, into a fresh
    // staging directory of the launcher's own beside it ("<instances>/.deleting-XXXXXX"); removes it
    // there in a detached task, and drops
    // every stored entry of that name, even when the move failed. A directory that is itself a
    // mount point is left in place with a warning. The server list is untouched: a published
    // instance stays, `Missing`.
    void delete_instance(std::string_view name, const config::Config& config, shared::runtime::Runtime& runtime);

    // The body of the detached removal: deletes the tree at `path` without following links.
    static void remove_instance_files(const std::filesystem::path& path, const shared::runtime::TaskContext& context);

    // The main window stores the operator's list here when it takes a successful manifest fetch.
    void set_remote_instances(std::vector<VersionInfo> versions) { remote_instances_ = std::move(versions); }

    const std::vector<LocalInstance>& instances() const { return instances_; }
    const std::optional<std::vector<VersionInfo>>& remote_instances() const { return remote_instances_; }

private:
    static void spawn_removal(const std::filesystem::path& path, shared::runtime::Runtime& runtime);
    static void spawn_removal(shared::files::StagingHold staging, shared::runtime::Runtime& runtime);
    void safe_save(const config::Config& config, shared::runtime::Runtime& runtime) const;

    std::vector<LocalInstance> instances_;
    std::optional<std::vector<VersionInfo>> remote_instances_;
};

}  // namespace launcher::version
