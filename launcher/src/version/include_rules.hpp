#pragma once

// The operator's own instance files. Each include rule of the extra metadata names a path in the
// instance directory, the files that belong there and how strictly they are enforced:
//
// | overwrite | delete_extra | recursive | delete pass | objects checked   | marker |
// |-----------|--------------|-----------|-------------|-------------------|--------|
// | false     | any          | false     | no          | missing ones only | yes    |
// | false     | any          | true      | no          | missing ones only | no     |
// | true      | false        | any       | no          | all, by SHA-1     | no     |
// | true      | true         | any       | yes         | all, by SHA-1     | no     |
//
// A forced synchronisation gives every rule the delete pass and checks all its objects. A rule
// directory holding the marker (".download_complete") is skipped by ordinary synchronisations
// while its rule has neither overwrite nor recursive, so files the player changed there stay.

#include <filesystem>
#include <string_view>
#include <vector>

#include "error/result.hpp"
#include "files/files.hpp"
#include "runtime/runtime.hpp"
#include "version/complete_version_metadata.hpp"
#include "version/extra_version_metadata.hpp"

namespace launcher::version {

inline constexpr std::string_view kDownloadCompleteMarker = ".download_complete";

enum class IncludeRuleError { PathOutsideInstance };

constexpr std::string_view error_message(IncludeRuleError error) {
    switch (error) {
        case IncludeRuleError::PathOutsideInstance: return "Include path outside the instance directory";
    }
    return "";
}

// The check entries of the include rules, rule by rule and object by object, after each rule's
// delete pass. Every rule and object path is checked first: an absolute path, one that climbs out
// of the instance directory or holds a NUL byte, and an object path that is the instance
// directory itself, fail the call before anything is removed. Paths are compared lexically
// normalised ("a/./b" is "a/b").
//
// The delete pass removes, one at a time, every file below the rule's path that neither this rule
// nor an earlier one lists. It never follows a symbolic link: a link is removed as a link, and
// nothing whose location (its directory resolved) lies outside the instance directory is removed;
// that is logged as a warning.
shared::Result<std::vector<shared::files::CheckEntry>> get_objects_entries(const std::filesystem::path& instance_dir,
                                                                           const shared::version::ExtraVersionMetadata& extra,
                                                                           bool force_overwrite,
                                                                           const shared::runtime::TaskContext& context);

// After a successful synchronisation: writes the empty marker into the directory of every rule
// with neither overwrite nor recursive, when that directory exists. Nothing without extra metadata.
shared::Status mark_download_complete(const CompleteVersionMetadata& version_metadata, const std::filesystem::path& instance_dir,
                                      const shared::runtime::TaskContext& context);

}  // namespace launcher::version
