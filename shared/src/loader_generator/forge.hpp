#pragma once

// Forge and NeoForge instances: the chosen loader version is checked against the loader's version
// list, the loader's own installer runs in a private work directory, and what it produced (its
// version document and library jars) is taken over into the launcher directory.

#include <filesystem>
#include <memory>
#include <string>

#include "loader_generator/endpoints.hpp"
#include "loader_generator/loader.hpp"
#include "loader_generator/loader_document.hpp"
#include "loader_generator/version_generator.hpp"
#include "progress/progress_bar.hpp"
#include "version/version_manifest.hpp"

namespace shared::loader_generator {

// The game's document first, the loader's document second. `progress` (required; a NoProgressBar
// where nothing is shown) reports a Java download for the installer. Work directory:
// "<launcher dir>/.<forge|neoforge>/<game version>-<resolved version>", kept for later runs. The
// installed id and the installed document's own id come from the installer: both pass
// loader_document_path (with `reserved`: the official game versions and the documents the known
// instances record) before anything is taken over into the launcher directory.
class ForgeGenerator final : public VersionGenerator {
public:
    ForgeGenerator(std::string name, version::VersionInfo game_version, std::string loader_version,
                   std::shared_ptr<progress::ProgressBar<std::string>> progress, Loader loader, LoaderEndpoints endpoints,
                   std::filesystem::path temp_dir, ReservedIds reserved)
        : name_(std::move(name)),
          game_version_(std::move(game_version)),
          loader_version_(std::move(loader_version)),
          progress_(std::move(progress)),
          loader_(loader),
          endpoints_(std::move(endpoints)),
          temp_dir_(std::move(temp_dir)),
          reserved_(std::move(reserved)) {}

    Result<GeneratorResult> generate(const std::filesystem::path& launcher_dir,
                                     const runtime::TaskContext& context) const override;

    // The loader version as the version list names it: as chosen, or for Forge also the form
    // "<version>-<game version>"; ForgeVersionNotFound when the list holds neither.
    Result<std::string> resolve_loader_version(const runtime::TaskContext& context) const;

private:
    std::string name_;
    version::VersionInfo game_version_;
    std::string loader_version_;
    std::shared_ptr<progress::ProgressBar<std::string>> progress_;
    Loader loader_;
    LoaderEndpoints endpoints_;
    std::filesystem::path temp_dir_;  // where a Java download for the installer keeps its archive
    ReservedIds reserved_;
};

}  // namespace shared::loader_generator
