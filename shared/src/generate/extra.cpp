/*
 * Saves a default-constructed metadata document under the instance's name and returns that same
 * object; a failure to work out the directory or file path, or to save, ends the call early.
 */
#include "generate/extra.hpp"

#include "logs/logs.hpp"
#include "paths/paths.hpp"

namespace shared::generate {

namespace {

inline constexpr logs::Target kLog{"shared::generate::extra"};

}  // namespace

Result<version::ExtraVersionMetadata> ExtraMetadataGenerator::generate(const std::filesystem::path& launcher_dir,
                                                                       const runtime::TaskContext& context) && {
    kLog.info("Generating extra metadata for instance {}", name_);
    // No field is set afterwards: the name decides only where the document goes, not what it says.
    version::ExtraVersionMetadata metadata;
    const std::filesystem::path dir = TRY(paths::get_versions_extra_dir(launcher_dir));
    const std::filesystem::path path = TRY(paths::get_extra_metadata_path(dir, name_));
    TRY(metadata.save(path, context));
    kLog.info("Extra metadata for instance {} generated", name_);
    return metadata;
}

}  // namespace shared::generate
