/*
 * Reads Forge's version list, from bytes or over HTTP, and looks versions up in it. Both readers
 * decode a bare map and wrap it, because the document has no enclosing object. The lookup of
 * alternative spellings goes through the exact one, so both compare whole names.
 */
#include "loader_generator/forge_maven_metadata.hpp"

#include <algorithm>

#include "json/json.hpp"
#include "version/fetch_json.hpp"

namespace shared::loader_generator {

namespace {

using VersionLists = std::map<std::string, std::vector<std::string>>;

}  // namespace

Result<ForgeMavenMetadata> ForgeMavenMetadata::from_bytes(std::string_view bytes) {
    VersionLists versions = TRY(json::read<VersionLists>(bytes));
    return ForgeMavenMetadata{std::move(versions)};
}

std::string ForgeMavenMetadata::url(std::string_view forge_files) {
    return std::string(forge_files) + "/net/minecraftforge/forge/maven-metadata.json";
}

Result<ForgeMavenMetadata> ForgeMavenMetadata::fetch(std::string_view forge_files, const runtime::TaskContext& context) {
    VersionLists versions = TRY(version::fetch_json<VersionLists>(url(forge_files), http::kLoaderCatalogueLimit, context.stop_token()));
    return ForgeMavenMetadata{std::move(versions)};
}

bool ForgeMavenMetadata::has_version(std::string_view game_version, std::string_view version) const {
    const auto list = versions.find(std::string(game_version));
    if (list == versions.end()) return false;
    // The list holds full names, so 1.20.1 and 47.2.0 become 1.20.1-47.2.0 before the comparison.
    std::string full(game_version);
    full += '-';
    full += version;
    return std::find(list->second.begin(), list->second.end(), full) != list->second.end();
}

std::optional<std::string> ForgeMavenMetadata::find_version(std::string_view game_version, std::string_view version) const {
    if (has_version(game_version, version)) return std::string(version);
    std::string second_form(version);
    second_form += '-';
    second_form += game_version;
    // For game version 1.7.10 and version 10.13.4 this looks for 1.7.10-10.13.4-1.7.10; the
    // returned 10.13.4-1.7.10 still lacks the leading game version.
    if (has_version(game_version, second_form)) return second_form;
    return std::nullopt;
}

}  // namespace shared::loader_generator
