#include "version/include_rules.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "files/file_io.hpp"
#include "files/mount_boundary.hpp"
#include "paths/paths.hpp"
#include "progress/run_tasks.hpp"
#include "utils/quote_debug.hpp"
#include "version/sync_log.hpp"

namespace launcher::version {

namespace fs = std::filesystem;
using shared::Error;
using shared::Result;
using shared::Status;
using shared::files::CheckEntry;
using shared::utils::quote_debug;
using shared::version::Include;

namespace {

// Lexically normal and without a trailing separator, so listed paths and object targets compare.
fs::path normal(const fs::path& path) {
    fs::path result = path.lexically_normal();
    if (result.filename().empty() && result.has_relative_path()) result = result.parent_path();
    return result;
}

Error outside(std::string_view relative, std::string_view why) {
    return Error(IncludeRuleError::PathOutsideInstance,
                 fmt::format("Refused include path {}: {}", shared::utils::quote_excerpt(relative), why));
}

// `relative` below the instance directory. An object must name something inside it; a rule may
// govern the whole directory.
Result<fs::path> path_inside(const fs::path& instance_dir, std::string_view relative, bool may_be_instance_dir) {
    if (relative.find('\0') != std::string_view::npos) return outside(relative, "it holds a NUL byte");
    const fs::path path(relative);
    if (path.has_root_path()) return outside(relative, "it is absolute");
    int depth = 0;
    for (const fs::path& step : path) {
        if (step.empty() || step == ".") continue;
        if (step == "..") {
            if (depth == 0) return outside(relative, "it leaves the instance directory");
            --depth;
        } else {
            ++depth;
        }
    }
    if (depth == 0 && !may_be_instance_dir) return outside(relative, "it is the instance directory itself");
    return normal(instance_dir / path);
}

// Whether the entry itself (not what a link points to) lies inside the resolved instance directory.
bool located_inside(const fs::path& entry, const fs::path& real_instance_dir) {
    std::error_code ec;
    const fs::path directory = fs::canonical(entry.parent_path(), ec);
    if (ec) return false;
    const fs::path relative = (directory / entry.filename()).lexically_relative(real_instance_dir);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// The first directory on the way from the instance directory down to a rule's own path (that one
// included) that is mounted there (another disk, a bind mount, a tmpfs), if any: what lies on it
// is the player's, like a folder mounted further below. A link on the way ends the search; what
// lies behind it is checked entry by entry.
std::optional<fs::path> mount_on_the_way(const fs::path& instance, const fs::path& rule_dir) {
    struct stat top {};
    if (::stat(instance.c_str(), &top) != 0) return std::nullopt;  // where the instance's folder really is
    fs::path current = instance;
    for (const fs::path& step : rule_dir.lexically_relative(instance)) {
        if (step.empty() || step == ".") continue;
        current /= step;
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
        if (shared::files::is_other_file_system(AT_FDCWD, current.c_str(), info, top.st_dev)) return current;
    }
    return std::nullopt;
}

// A link the player put where a rule's folder belongs goes like any entry of the delete pass (the
// link alone; the rule's files then make a folder of its own there), but not without a word.
void warn_removing_rule_link(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    if (ec) return;  // not a link
    kSyncLog.warn("Removing the link {} at the folder of an include rule; the folder it points to, {}, is left as it is",
                  quote_debug(link.string()), quote_debug(target.string()));
}

struct Rule {
    const Include* include;
    fs::path dir;
    std::set<fs::path> objects;  // the targets of the rule's objects
};

// Removes everything below the rule's path that is neither one of its objects nor in `ignored`.
Status delete_extra_files(const Rule& rule, const std::set<fs::path>& ignored, const fs::path& real_instance_dir,
                          const shared::runtime::TaskContext& context) {
    auto listed = shared::files::get_entries_no_follow(rule.dir, ignored);
    if (!listed) return std::move(listed).error().context(fmt::format("Failed to list {}", quote_debug(rule.dir.string())));
    for (const fs::path& entry : *listed) {
        if (rule.objects.contains(entry)) continue;
        if (!located_inside(entry, real_instance_dir)) {
            kSyncLog.warn("Not removing {}: it lies outside the instance directory", quote_debug(entry.string()));
            continue;
        }
        if (entry == rule.dir) warn_removing_rule_link(entry);
        TRY(shared::progress::run_blocking<void>(context, [&]() -> Status {
            std::error_code ec;
            fs::remove(entry, ec);
            if (ec) return Error::system(fmt::format("Failed to remove {}", quote_debug(entry.string())), ec);
            return {};
        }));
    }
    return {};
}

}  // namespace

Result<std::vector<CheckEntry>> get_objects_entries(const fs::path& instance_dir, const shared::version::ExtraVersionMetadata& extra,
                                                    bool force_overwrite, const shared::runtime::TaskContext& context) {
    const fs::path instance = normal(instance_dir);
    std::vector<Rule> rules;
    for (const Include& include : extra.include) {
        fs::path dir = TRY(path_inside(instance, include.path, true));
        Rule rule{&include, std::move(dir), {}};
        for (const auto& object : include.objects) {
            auto target = TRY(path_inside(instance, object.path, false));
            rule.objects.insert(std::move(target));
        }
        rules.push_back(std::move(rule));
    }
    std::error_code ec;
    const fs::path real_instance_dir = fs::canonical(instance, ec);
    if (ec) return Error::system(fmt::format("Failed to open {}", quote_debug(instance.string())), ec);

    std::vector<CheckEntry> entries;
    std::set<fs::path> ignored;
    for (const Rule& rule : rules) {
        const Include& include = *rule.include;
        if ((include.overwrite && include.delete_extra) || force_overwrite) {
            if (const auto mount = mount_on_the_way(instance, rule.dir)) {
                shared::files::warn_other_file_system(*mount);
            } else {
                TRY(delete_extra_files(rule, ignored, real_instance_dir, context));
            }
        }
        const bool check_all = include.overwrite || force_overwrite;
        const bool marked_complete = !include.recursive && shared::paths::exists_following_links(rule.dir) &&
                                     shared::paths::exists_following_links(rule.dir / kDownloadCompleteMarker);
        if (check_all || !marked_complete) {
            for (const auto& object : include.objects) {
                fs::path target = normal(instance / object.path);
                if (!check_all && shared::paths::exists_following_links(target)) continue;
                entries.push_back({.url = object.url, .path = std::move(target), .sha1 = object.sha1});
            }
        }
        ignored.insert(rule.objects.begin(), rule.objects.end());
    }
    return entries;
}

Status mark_download_complete(const CompleteVersionMetadata& version_metadata, const fs::path& instance_dir,
                              const shared::runtime::TaskContext& context) {
    if (!version_metadata.extra) return {};
    const fs::path instance = normal(instance_dir);
    for (const Include& include : version_metadata.extra->include) {
        if (include.overwrite || include.recursive) continue;
        const fs::path dir = TRY(path_inside(instance, include.path, true));
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        // Written beside and renamed into place: a link standing at the marker's name is replaced,
        // never written through.
        TRY(shared::progress::run_blocking<void>(
            context, [&] { return shared::files::write_file_atomically(dir / kDownloadCompleteMarker, ""); }));
    }
    return {};
}

}  // namespace launcher::version
