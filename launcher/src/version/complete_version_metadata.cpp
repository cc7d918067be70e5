/*
 * Builds the record of one instance's version documents and answers the questions synchronisation
 * and launch ask of it. The downloading path collects one check entry per file, fetches what those
 * checks call for, then hands over to the local reader, so both paths build the record in the same
 * place. The local reader follows parent links upward and reverses the result, and the accessors
 * depend on that order: the root is at the front and later documents refine it. Failures leave
 * through TRY at the first step that fails.
 */
#include "version/complete_version_metadata.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "adaptive_download/download_files.hpp"
#include "files/file_io.hpp"
#include "files/files.hpp"
#include "paths/paths.hpp"
#include "progress/run_tasks.hpp"
#include "version/library_overrides.hpp"
#include "version/rule.hpp"
#include "utils/quote_debug.hpp"

namespace launcher::version {

namespace fs = std::filesystem;
using shared::Error;
using shared::Result;
using shared::version::Arguments;
using shared::version::ExtraVersionMetadata;
using shared::version::Library;
using shared::version::VersionInfo;
using shared::version::VersionMetadata;

namespace {

// Both readers ask this one question, so the extra file is read under the same condition that put
// it among the checks. It also guards the dereferences of the two optionals in read_or_download.
bool names_extra_metadata(const VersionInfo& info) { return info.extra_metadata_url && info.extra_metadata_sha1; }

// The chain from the instance's own document up to the root.
Result<std::vector<VersionMetadata>> read_chain(const VersionInfo& info, const fs::path& versions_dir,
                                                const shared::runtime::TaskContext& context) {
    std::vector<VersionMetadata> chain;
    std::set<std::string> read_ids;
    std::string id = info.id;
    while (true) {
        // Tested before the read, so a loop ends instead of growing the chain forever: with A
        // inheriting from B and B from A, the third pass finds A already in the set and fails.
        if (!read_ids.insert(id).second) {
            return Error(fmt::format("Version {} inherits from itself: its chain of parents leads back to {}", shared::utils::excerpt(info.id),
                                     shared::utils::excerpt(id)));
        }
        auto document = VersionMetadata::read_local(id, versions_dir, context);
        if (!document) return std::move(document).error().context(fmt::format("Failed to read version {}", shared::utils::excerpt(id)));
        // Copied out first, because the next line moves the document into the chain and its fields
        // may not be relied on afterwards.
        std::optional<std::string> parent = document->inherits_from;
        chain.push_back(std::move(document).value());
        // A document is pushed before this return, so a successful chain holds at least one, which
        // is what lets root() call front() unchecked.
        if (!parent) return chain;
        id = std::move(*parent);
    }
}

Result<ExtraVersionMetadata> read_extra(const fs::path& path, const shared::runtime::TaskContext& context) {
    auto text = shared::progress::run_blocking<std::string>(context, [&] { return shared::files::read_file(path); });
    if (!text) return std::move(text).error().context(fmt::format("Failed to read extra metadata {}", path.string()));
    auto extra = ExtraVersionMetadata::from_text(*text);
    if (!extra) return std::move(extra).error().context(fmt::format("Failed to read extra metadata {}", path.string()));
    return extra;
}

// A library name without its version: the version is the third ":"-separated part, and a name
// of other than four parts counts as having an empty fourth. So "g:a:1" keys as "g:a:",
// "g:a:1:natives" as "g:a:natives", "a:b" as "a:b" with an empty version, and a name without
// ":" as itself with an empty version.
std::pair<std::string, std::string> split_version(std::string_view name) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = name.find(':', start);
        // For the last part `colon` is npos, and the huge count that results is cut by substr to
        // the end of the name.
        parts.push_back(name.substr(start, colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (parts.size() == 1) return {std::string(name), ""};
    // Two parts become three and three become four, so parts[2] exists below. The added empty part
    // also leaves a trailing ":" on three-part names, hence "g:a:1" keys as "g:a:" and does not
    // compete with "g:a", which keys as "g:a".
    if (parts.size() != 4) parts.emplace_back();
    std::string key;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i == 2) continue;
        if (i > 0) key += ':';
        key += parts[i];
    }
    return {std::move(key), std::string(parts[2])};
}

}  // namespace

Result<CompleteVersionMetadata> CompleteVersionMetadata::read_or_download(const VersionInfo& version_info,
                                                                          const fs::path& launcher_dir,
                                                                          const shared::runtime::TaskContext& context) {
    const fs::path versions_dir = TRY(shared::paths::get_versions_dir(launcher_dir));
    const fs::path extra_dir = TRY(shared::paths::get_versions_extra_dir(launcher_dir));

    // Every entry is gathered before the first download, so a path or entry that cannot be formed
    // fails the call with nothing fetched.
    std::vector<shared::files::CheckEntry> checks;
    for (const auto& document : version_info.get_all_metadata_info()) {
        auto check = TRY(VersionMetadata::get_check_entry(document, versions_dir));
        checks.push_back(std::move(check));
    }
    if (names_extra_metadata(version_info)) {
        auto path = TRY(shared::paths::get_extra_metadata_path(extra_dir, version_info.get_name()));
        checks.push_back({.url = *version_info.extra_metadata_url,
                          .path = std::move(path),
                          .sha1 = *version_info.extra_metadata_sha1,
                          .limit = shared::http::kExtraMetadataLimit});
    }

    shared::progress::NoProgressBar<std::string> no_progress;
    auto downloads = TRY(shared::files::get_download_entries(context, std::move(checks), no_progress));
    TRY(shared::adaptive_download::download_files(context, std::move(downloads), no_progress, {versions_dir, extra_dir}));
    // Must follow the downloads, since it reads the same files back from disk and would otherwise
    // see missing or older documents.
    CompleteVersionMetadata record = TRY(read_local(version_info, launcher_dir, context));
    // Set only here, after the checks, the downloads and the read have all succeeded; read_local
    // leaves the default false.
    record.verified = true;
    return record;
}

Result<CompleteVersionMetadata> CompleteVersionMetadata::read_local(const VersionInfo& version_info,
                                                                    const fs::path& launcher_dir,
                                                                    const shared::runtime::TaskContext& context) {
    const fs::path versions_dir = TRY(shared::paths::get_versions_dir(launcher_dir));
    auto chain = TRY(read_chain(version_info, versions_dir, context));
    // read_chain yields the instance's own document first; [child, parent] becomes [parent,
    // child], as root() and get_arguments require.
    std::reverse(chain.begin(), chain.end());

    // Created whether or not there is a file to read in it.
    const fs::path extra_dir = TRY(shared::paths::get_versions_extra_dir(launcher_dir));
    std::optional<ExtraVersionMetadata> extra;
    if (names_extra_metadata(version_info)) {
        // Found by the instance's name, not the version id.
        const fs::path path = TRY(shared::paths::get_extra_metadata_path(extra_dir, version_info.get_name()));
        // An extra file that is named but cannot be read or parsed fails the whole read, so an
        // empty `extra` means the entry names none.
        auto read = TRY(read_extra(path, context));
        extra = std::move(read);
    }
    return CompleteVersionMetadata{
        .name = version_info.get_name(), .version_info = version_info, .metadata = std::move(chain), .extra = std::move(extra)};
}

std::string CompleteVersionMetadata::get_java_version() const {
    // Only the root is consulted; a Java version stated by a later document has no effect here.
    const auto& java = root().java_version;
    return java ? std::to_string(java->major_version) : "8";
}

std::vector<Library> CompleteVersionMetadata::get_libraries_with_overrides(std::string_view os, std::string_view arch) const {
    std::vector<Library> libraries;
    // Walked backwards so that the instance's own libraries come first, because the filter lets
    // the first version seen win.
    for (auto document = metadata.rbegin(); document != metadata.rend(); ++document) {
        auto corrected = apply_library_overrides(*document);
        libraries.insert(libraries.end(), std::make_move_iterator(corrected.begin()), std::make_move_iterator(corrected.end()));
    }
    // Filtered once over the joined list, not per document, since a child's library has to
    // displace its parent's.
    return filter_libraries_for_platform(std::move(libraries), os, arch);
}

std::vector<Library> filter_libraries_for_platform(std::vector<Library> libraries, std::string_view os, std::string_view arch) {
    std::map<std::string, std::string> first_versions;  // name without version -> the version seen first
    std::vector<Library> kept;
    for (Library& library : libraries) {
        // Skipped before its version is recorded, so a library meant for another platform cannot
        // displace one that applies here.
        if (library.rules && !shared::version::rules_apply(*library.rules, os, arch)) continue;
        auto [key, version] = split_version(library.name);
        // `version` is copied into the map, not moved, because the next line still compares it.
        const auto [seen, inserted] = first_versions.emplace(std::move(key), version);
        // Position decides, not which version is newer: after "g:a:1", a later "g:a:2" is dropped,
        // while a second "g:a:1" is kept as a duplicate.
        if (!inserted && seen->second != version) continue;
        kept.push_back(std::move(library));
    }
    return kept;
}

Result<Arguments> CompleteVersionMetadata::get_arguments() const {
    // A failure here ends the call even when a later legacy document would have replaced the
    // root's arguments.
    Arguments arguments = TRY(root().get_arguments());
    for (std::size_t i = 1; i < metadata.size(); ++i) {
        const VersionMetadata& document = metadata[i];
        // The newer form wins when a document has both, and a document with neither changes
        // nothing. With root [A], then arguments [B], then legacy [C], then arguments [D], the
        // result is C followed by D.
        if (document.arguments) {
            arguments.game.insert(arguments.game.end(), document.arguments->game.begin(), document.arguments->game.end());
            arguments.jvm.insert(arguments.jvm.end(), document.arguments->jvm.begin(), document.arguments->jvm.end());
        } else if (document.minecraft_arguments) {
            // The legacy form stands alone: nothing gathered from the parents survives it.
            arguments = TRY(document.get_arguments());
        }
    }
    return arguments;
}

shared::Result<shared::version::AssetIndex> CompleteVersionMetadata::get_asset_index() const {
    // An asset index in a later document is not considered, even when the root lacks one.
    if (!root().asset_index) return VersionMetadataError::MissingAssetIndex;
    return *root().asset_index;
}

shared::Result<shared::version::Download> CompleteVersionMetadata::get_client_download() const {
    // The order matters: `downloads` is tested before its `client` is looked at, and either one
    // missing gives the same error.
    if (!root().downloads || !root().downloads->client) return VersionMetadataError::MissingClientDownload;
    return *root().downloads->client;
}

}  // namespace launcher::version
