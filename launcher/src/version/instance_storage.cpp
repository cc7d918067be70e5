#include "version/instance_storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <variant>

#include <fmt/format.h>

#include "files/file_io.hpp"
#include "files/mount_boundary.hpp"
#include "files/remove_tree.hpp"
#include "files/staging_dir.hpp"
#include "json/json.hpp"
#include "logs/logs.hpp"
#include "paths/paths.hpp"
#include "progress/run_tasks.hpp"
#include "runtime/cancelled.hpp"
#include "utils/damaged_file.hpp"
#include "utils/data_dirs.hpp"
#include "utils/utf8.hpp"
#include "utils/quote_debug.hpp"

namespace launcher::version {

namespace fs = std::filesystem;
using shared::Error;
using shared::Result;
using shared::Status;
using shared::runtime::Runtime;

namespace {

constexpr shared::logs::Target kLog{"launcher::version::instance_storage"};

Result<fs::path> instances_file(const config::Config& config) {
    const fs::path launcher_dir = TRY(config.get_launcher_dir());
    return shared::paths::parent_created(launcher_dir / kInstancesFileName);
}

// Runs file work on the runtime's blocking pool while the calling (window) thread waits.
template <class T>
Result<T> wait_for_file_work(Runtime& runtime, const std::function<Result<T>()>& work) {
    return shared::progress::run_blocking<T>(runtime.context(), work);
}

bool anything_at(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// The stored list, or why it cannot be used.
Result<std::vector<LocalInstance>> parse_instances(const fs::path& path) {
    const std::string content = TRY(utils::read_stored_text(path));
    return shared::json::read<std::vector<LocalInstance>>(content);
}

std::vector<LocalInstance> read_instances(const fs::path& path) {
    if (!anything_at(path)) return {};
    auto parsed = parse_instances(path);
    if (parsed) return std::move(parsed).value();
    // Kept for the user rather than replaced by the next save.
    const std::string reason = parsed.error().full_description();
    const auto moved = utils::move_damaged_file_aside(path);
    if (moved) {
        kLog.warn("Instance list {} is unusable ({}); moved it to {} and starting with an empty list", path.string(), reason,
                  moved->string());
    } else {
        kLog.error("Instance list {} is unusable ({}) and could not be moved aside ({}); it will be replaced on the next save",
                   path.string(), reason, moved.error().full_description());
    }
    return {};
}

bool named(const VersionInfo& info, std::string_view name) { return info.get_name() == name; }

// The first free "<temp>/<name>_<n>".
fs::path free_temp_name(const fs::path& temp_dir, std::string_view name) {
    for (std::size_t n = 0;; ++n) {
        fs::path candidate = temp_dir / fmt::format("{}_{}", name, n);
        if (!anything_at(candidate)) return candidate;
    }
}

// Where a deleted instance's folder waits for its removal when the temporary directory lies on
// another file system: in a staging directory of the launcher's own,
// "<instances>/.deleting-XXXXXX/instance", beside the folder, so the move stays one rename. An
// interrupted removal leaves it for the next start, which knows it by its mark, not by its name.
constexpr std::string_view kDeletingPrefix = ".deleting-";
constexpr std::string_view kDeletingWork = "instance deletion";

// What the removal takes: a folder in the temporary directory, or a staging directory held
// until it has gone.
using MovedAside = std::variant<fs::path, shared::files::StagingHold>;

// Moves the instance's folder out of its name, so a new instance of that name starts afresh while
// the old files are removed: into the temporary directory, or beside it when that directory is on
// another file system. Returns what the removal must take, or nothing when the folder is a mount
// point (another disk, a bind mount): that folder is the player's and stays where it is.
Result<std::optional<MovedAside>> move_aside(const config::Config& config, std::string_view name) {
    const fs::path launcher_dir = TRY(config.get_launcher_dir());
    const fs::path instance_dir = TRY(shared::paths::get_instance_dir(launcher_dir, name));
    const fs::path instances_dir = instance_dir.parent_path();
    struct stat parent {};  // followed: the player may have linked "instances" to another disk
    struct stat info {};
    if (::stat(instances_dir.c_str(), &parent) == 0 && ::lstat(instance_dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        shared::files::is_other_file_system(AT_FDCWD, instance_dir.c_str(), info, parent.st_dev)) {
        shared::files::warn_other_file_system(instance_dir);
        return std::optional<MovedAside>{};
    }

    const fs::path temp_dir = TRY(utils::get_temp_dir());
    const fs::path target = free_temp_name(temp_dir, name);
    std::error_code ec;
    fs::rename(instance_dir, target, ec);
    if (!ec) return std::optional<MovedAside>(target);
    if (ec != std::errc::cross_device_link) {
        return Error::system(fmt::format("Failed to move {} to {}", instance_dir.string(), target.string()), ec);
    }
    shared::files::StagingDir staging = TRY(shared::files::StagingDir::create(instances_dir, kDeletingPrefix));
    fs::rename(instance_dir, staging.path() / "instance", ec);
    if (ec) return Error::system(fmt::format("Failed to move {} to {}", instance_dir.string(), staging.path().string()), ec);
    return std::optional<MovedAside>(std::move(staging).detach());
}

}  // namespace

InstanceStorage InstanceStorage::load(const config::Config& config, Runtime& runtime) {
    InstanceStorage storage;
    auto loaded = wait_for_file_work<std::vector<LocalInstance>>(runtime, [&]() -> Result<std::vector<LocalInstance>> {
        const fs::path path = TRY(instances_file(config));
        return read_instances(path);
    });
    if (loaded) {
        storage.instances_ = std::move(loaded).value();
    } else {
        kLog.error("Failed to load the instance list:\n{}", loaded.error().full_description());
    }
    if (const auto launcher_dir = config.get_launcher_dir()) {
        for (shared::files::StagingDir& leftover : shared::files::claim_staging_leftovers(*launcher_dir / "instances", kDeletingPrefix, kDeletingWork)) {
            spawn_removal(std::move(leftover).detach(), runtime);
        }
    }
    return storage;
}

void InstanceStorage::safe_save(const config::Config& config, Runtime& runtime) const {
    const std::string content = shared::json::write(instances_);
    const Status saved = wait_for_file_work<void>(runtime, [&]() -> Status {
        const fs::path path = TRY(instances_file(config));
        return shared::files::write_file_atomically(path, content);
    });
    if (!saved) kLog.error("Failed to save the instance list:\n{}", saved.error().full_description());
}

std::optional<LocalInstance> InstanceStorage::get_instance(std::string_view name) const {
    const auto stored = std::find_if(instances_.begin(), instances_.end(),
                                     [&](const LocalInstance& instance) { return named(instance.version_info, name); });
    const VersionInfo* remote = nullptr;
    if (remote_instances_) {
        const auto found = std::find_if(remote_instances_->begin(), remote_instances_->end(),
                                        [&](const VersionInfo& info) { return named(info, name); });
        if (found != remote_instances_->end()) remote = &*found;
    }
    if (remote == nullptr) {
        if (stored == instances_.end()) return std::nullopt;
        return *stored;
    }
    if (stored == instances_.end()) return LocalInstance{*remote, InstanceStatus::Missing};
    return LocalInstance{*remote, stored->version_info == *remote ? InstanceStatus::UpToDate : InstanceStatus::Outdated};
}

void InstanceStorage::mark_downloaded(const VersionInfo& synchronised, const config::Config& config, Runtime& runtime) {
    const std::string name = synchronised.get_name();
    const bool published = remote_instances_ && std::any_of(remote_instances_->begin(), remote_instances_->end(),
                                                            [&](const VersionInfo& info) { return named(info, name); });
    if (published) {
        std::erase_if(instances_, [&](const LocalInstance& instance) { return named(instance.version_info, name); });
        instances_.push_back(LocalInstance{synchronised, InstanceStatus::UpToDate});
        safe_save(config, runtime);
        return;
    }
    const auto stored = std::find_if(instances_.begin(), instances_.end(),
                                     [&](const LocalInstance& instance) { return named(instance.version_info, name); });
    if (stored == instances_.end()) {
        kLog.warn("Tried to mark non-existent version as downloaded: {}", shared::utils::excerpt(name));
        return;
    }
    stored->status = InstanceStatus::UpToDate;
    safe_save(config, runtime);
}

void InstanceStorage::add_instance(VersionInfo version_info, const config::Config& config, Runtime& runtime) {
    instances_.push_back(LocalInstance{std::move(version_info), InstanceStatus::Outdated});
    safe_save(config, runtime);
}

void InstanceStorage::delete_instance(std::string_view name, const config::Config& config, Runtime& runtime) {
    auto moved = wait_for_file_work<std::optional<MovedAside>>(runtime, [&] { return move_aside(config, name); });
    if (moved) {
        if (*moved) std::visit([&](auto& aside) { spawn_removal(std::move(aside), runtime); }, **moved);
    } else {
        kLog.error("Error moving instance directory:\n{}", moved.error().full_description());
    }
    std::erase_if(instances_, [&](const LocalInstance& instance) { return named(instance.version_info, name); });
    safe_save(config, runtime);
}

void InstanceStorage::spawn_removal(const fs::path& path, Runtime& runtime) {
    runtime.spawn([path](shared::runtime::TaskContext context) { remove_instance_files(path, context); });
}

void InstanceStorage::spawn_removal(shared::files::StagingHold staging, Runtime& runtime) {
    // Held until the task has removed it, or has gone without doing so, leaving it to a later start.
    auto held = std::make_shared<shared::files::StagingHold>(std::move(staging));
    runtime.spawn([held](shared::runtime::TaskContext context) { remove_instance_files(held->path, context); });
}

void InstanceStorage::remove_instance_files(const fs::path& path, const shared::runtime::TaskContext& context) {
    const Status removed =
        shared::progress::run_blocking<void>(context, [&] { return shared::files::remove_file_or_dir(path); });
    // A removal cut short by the program's exit is not a failure worth
    // reporting; the tree stays in the temporary directory.
    if (!removed && !removed.error().is(shared::runtime::RuntimeError::Cancelled)) {
        kLog.error("Error deleting temporary directory:\n{}", removed.error().full_description());
    }
}

}  // namespace launcher::version
