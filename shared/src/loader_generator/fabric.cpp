/*
 * Produces the two documents a Fabric instance needs, the game's own and the loader's profile.
 * generate obtains the game's document, then has download_fabric_metadata fetch the profile, check
 * its id and save it below the versions directory. The two FabricVersionsMeta functions read the
 * loader list and are not part of that path. Every step that can fail hands its error straight
 * back, so a result holds both documents or does not exist.
 */
#include "loader_generator/fabric.hpp"

#include "json/json.hpp"
#include "loader_generator/vanilla.hpp"
#include "logs/logs.hpp"
#include "paths/paths.hpp"
#include "http/request.hpp"
#include "version/fetch_json.hpp"

namespace shared::loader_generator {

namespace {

inline constexpr logs::Target kLog{"shared::loader_generator::fabric"};

// The loader list's address; the version texts become path segments (the official list has ids
// with blanks).
std::string loader_list_url(std::string_view fabric_meta, std::string_view game_version) {
    // Only the game version is encoded. The base address is joined as it is and must come without
    // a trailing slash, or the path would begin with two.
    return std::string(fabric_meta) + "/v2/versions/loader/" + http::encode_path_segment(game_version);
}

}  // namespace

Result<std::vector<FabricVersionMeta>> FabricVersionsMeta::from_bytes(std::string_view bytes) {
    return json::read<std::vector<FabricVersionMeta>>(bytes);
}

Result<std::vector<FabricVersionMeta>> FabricVersionsMeta::fetch(std::string_view fabric_meta, std::string_view game_version,
                                                                 const runtime::TaskContext& context) {
    return version::fetch_json<std::vector<FabricVersionMeta>>(loader_list_url(fabric_meta, game_version), http::kLoaderCatalogueLimit,
                                                                 context.stop_token());
}

Result<version::VersionMetadata> download_fabric_metadata(std::string_view fabric_meta, std::string_view game_version,
                                                          std::string_view loader_version,
                                                          const std::filesystem::path& launcher_dir, const ReservedIds& reserved,
                                                          const runtime::TaskContext& context) {
    // The profile's address extends the list's: game 1.20.1 with loader 0.15.0 ends in
    // "/loader/1.20.1/0.15.0/profile/json". Each version is encoded by itself, so the slashes
    // between them stay separators.
    const std::string url =
        loader_list_url(fabric_meta, game_version) + "/" + http::encode_path_segment(loader_version) + "/profile/json";
    version::VersionMetadata profile = TRY(version::VersionMetadata::fetch(url, context));
    const std::filesystem::path versions_dir = TRY(paths::get_versions_dir(launcher_dir));
    // The id comes from the service and names the file to be written, so this check has to stay
    // ahead of save. Only success or failure matters here: the returned path is dropped. The text
    // handed over is the rewritten form, not the bytes received.
    TRY(loader_document_path(versions_dir, profile.id, profile.to_json(), game_version, reserved));
    TRY(profile.save(versions_dir, context));
    return profile;
}

Result<GeneratorResult> FabricGenerator::generate(const std::filesystem::path& launcher_dir,
                                                  const runtime::TaskContext& context) const {
    kLog.info("Generating Fabric instance \"{}\", minecraft version {}", name_, game_version_.id);
    kLog.info("Downloading vanilla version metadata");
    version::VersionMetadata game = TRY(download_game_metadata(game_version_, launcher_dir, context));
    kLog.info("Downloading Fabric version metadata");
    version::VersionMetadata profile =
        TRY(download_fabric_metadata(endpoints_.fabric_meta, game_version_.id, loader_version_, launcher_dir, reserved_, context));
    kLog.info("Fabric version \"{}\" generated", name_);
    GeneratorResult result;
    result.metadata.push_back(std::move(game));
    result.metadata.push_back(std::move(profile));
    return result;
}

}  // namespace shared::loader_generator
