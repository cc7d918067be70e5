#pragma once

// Everything the launcher knows about one instance's game version: the chain of version documents
// its own document opens through "inheritsFrom", root first, and the operator's extra metadata
// when the manifest entry names one. Built once, then shared read-only
// (std::shared_ptr<const CompleteVersionMetadata>), so any thread may read it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.hpp"
#include "runtime/runtime.hpp"
#include "version/arguments.hpp"
#include "version/extra_version_metadata.hpp"
#include "version/library.hpp"
#include "version/version_manifest.hpp"
#include "version/version_metadata.hpp"

namespace launcher::version {

// What the synchronisation and the game launch need of the root document and may not find.
enum class VersionMetadataError { MissingAssetIndex, MissingClientDownload };

constexpr std::string_view error_message(VersionMetadataError error) {
    switch (error) {
        case VersionMetadataError::MissingAssetIndex: return "Missing asset index";
        case VersionMetadataError::MissingClientDownload: return "Missing client download";
    }
    return "";
}

struct CompleteVersionMetadata {
    std::string name;                                   // the instance's name: VersionInfo::get_name
    shared::version::VersionInfo version_info;          // the manifest entry it was read for
    std::vector<shared::version::VersionMetadata> metadata;  // root first, the instance's own last; never empty
    std::optional<shared::version::ExtraVersionMetadata> extra;  // present when the entry names both its URL and digest
    // The documents were checked against `version_info`'s digests (read_or_download). A record read
    // from the copies on disk alone (read_local) may hold an older description than the entry.
    bool verified = false;

    // Brings the version documents named by the entry (its parents and its own) and the extra
    // metadata up to date with the entry's digests, downloading what is missing or differs, then
    // reads them with read_local; the record is `verified`. The first failure is the result.
    static shared::Result<CompleteVersionMetadata> read_or_download(const shared::version::VersionInfo& version_info,
                                                                    const std::filesystem::path& launcher_dir,
                                                                    const shared::runtime::TaskContext& context);

    // Reads the files on disk only: the chain from versions/<id>/<id>.json through every
    // "inheritsFrom" (a chain that comes back to an id already read fails, naming it), and
    // versions_extra/<name>.json when the entry names extra metadata.
    static shared::Result<CompleteVersionMetadata> read_local(const shared::version::VersionInfo& version_info,
                                                              const std::filesystem::path& launcher_dir,
                                                              const shared::runtime::TaskContext& context);

    const shared::version::VersionMetadata& root() const { return metadata.front(); }

    // The Java major version the root document asks for, in decimal; "8" when it names none.
    std::string get_java_version() const;

    // The libraries for the platform, the instance's own document first and the root's last,
    // each document corrected by apply_library_overrides. A library is dropped when its rules do
    // not hold for `os` and `arch`, or when a library with the same name apart from the version
    // came earlier with another version (versions compared as text).
    std::vector<shared::version::Library> get_libraries_with_overrides(std::string_view os, std::string_view arch) const;

    // The root's argument templates, then each later document's appended; a later document that
    // only has the legacy form replaces everything gathered so far.
    shared::Result<shared::version::Arguments> get_arguments() const;

    // The root's asset index and client download, or the error that names what is missing.
    shared::Result<shared::version::AssetIndex> get_asset_index() const;
    shared::Result<shared::version::Download> get_client_download() const;
};

// The platform filter of get_libraries_with_overrides over one list, in order.
std::vector<shared::version::Library> filter_libraries_for_platform(std::vector<shared::version::Library> libraries,
                                                                    std::string_view os, std::string_view arch);

}  // namespace launcher::version
