#pragma once

// A new local instance: the version documents of the chosen loader, its extra metadata document
// and the manifest entry that describes them, exactly as an entry of the operator's instance
// manifest would.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.hpp"
#include "loader_generator/endpoints.hpp"
#include "loader_generator/loader_document.hpp"
#include "runtime/runtime.hpp"
#include "version/version_manifest.hpp"
#include "version/version_metadata.hpp"

namespace shared::generate {

// The base of every URL in a created instance's entry. It names no server: the documents are
// already on disk, and their recorded digests let later checks accept them without a download.
inline constexpr std::string_view kEmptyUrl = "empty-url";

// What the new-instance window hands over.
struct NewInstanceParams {
    std::string game_version;    // an id of the official version list
    std::string loader;          // "Vanilla", "Fabric", "Forge" or "NeoForge", as written
    std::string loader_version;  // possibly empty
    std::string instance_name;
    // The version documents the known instances (local and the operator's) record: a loader's
    // document never takes one of their ids, except to write again, unchanged, one that is on
    // disk.
    loader_generator::DocumentsInUse documents_in_use;
};

// Where a creation reaches the loader services, and where a Java download for a loader's
// installer keeps its archive.
struct CreationServices {
    loader_generator::LoaderEndpoints endpoints;
    std::filesystem::path temp_dir;
};

enum class CreationError { UnknownLoader, NoChildMetadata };

constexpr std::string_view error_message(CreationError error) {
    switch (error) {
        case CreationError::UnknownLoader: return "Unknown loader";
        case CreationError::NoChildMetadata: return "No child metadata";
    }
    return "";
}

// Creates the instance below `launcher_dir` on the calling worker thread: the name is checked to
// be one path component (before any request), the game version looked up by id in
// `official_versions` (VanillaGeneratorError::VersionNotFound), the loader's generator run (its
// document may take no id of `official_versions` nor of `params.documents_in_use`), the extra
// metadata written, and the entry built by get_version_info. Nothing written is removed
// when a later step fails or the token stops.
Result<version::VersionInfo> create_new_instance(const NewInstanceParams& params,
                                                 const std::vector<version::VersionInfo>& official_versions,
                                                 const std::filesystem::path& launcher_dir, const CreationServices& services,
                                                 const runtime::TaskContext& context);

// The entry of an instance from its generated documents (the game's first, its own last) as they
// are on disk: "empty-url/versions/<id>/<id>.json" with each file's SHA-1 (hashed on the blocking
// pool), the last document as the entry's own and the others as its parents; the extra metadata
// "empty-url/versions_extra/<name>.json" only when something exists at that path.
Result<version::VersionInfo> get_version_info(const std::filesystem::path& launcher_dir, std::string_view instance_name,
                                              const std::vector<version::VersionMetadata>& generated,
                                              const runtime::TaskContext& context);

}  // namespace shared::generate
