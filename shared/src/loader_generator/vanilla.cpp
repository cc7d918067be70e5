/*
 * Produces a plain game instance by obtaining the game's own version document and returning it as
 * the sole entry of the result. The generator adds only logging around the free function, which
 * can be used without a generator.
 */
#include "loader_generator/vanilla.hpp"

#include "logs/logs.hpp"
#include "paths/paths.hpp"

namespace shared::loader_generator {

namespace {

inline constexpr logs::Target kLog{"shared::loader_generator::vanilla"};

}  // namespace

Result<version::VersionMetadata> download_game_metadata(const version::VersionInfo& game_version,
                                                        const std::filesystem::path& launcher_dir,
                                                        const runtime::TaskContext& context) {
    const std::filesystem::path versions_dir = TRY(paths::get_versions_dir(launcher_dir));
    return version::VersionMetadata::read_or_download(game_version.get_parent_metadata_info(), versions_dir, context);
}

Result<GeneratorResult> VanillaGenerator::generate(const std::filesystem::path& launcher_dir,
                                                   const runtime::TaskContext& context) const {
    kLog.info("Generating vanilla version \"{}\", minecraft version {}", name_, game_version_.id);
    kLog.info("Downloading version metadata");
    // A failure returns from here, so the closing log line appears only once the document has been
    // read.
    version::VersionMetadata game = TRY(download_game_metadata(game_version_, launcher_dir, context));
    kLog.info("Vanilla version \"{}\" generated", name_);
    GeneratorResult result;
    // As the sole entry it is both first and last in inheritance order: the game's document and
    // the instance's own.
    result.metadata.push_back(std::move(game));
    return result;
}

}  // namespace shared::loader_generator
