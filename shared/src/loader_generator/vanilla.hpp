#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "loader_generator/version_generator.hpp"
#include "version/version_manifest.hpp"

namespace shared::loader_generator {

// A game version that the official version list does not hold.
enum class VanillaGeneratorError { VersionNotFound };

constexpr std::string_view error_message(VanillaGeneratorError error) {
    switch (error) {
        case VanillaGeneratorError::VersionNotFound: return "Vanilla version not found";
    }
    return "";
}

// The game's own document of `game_version` (an entry of the official list): the file in
// "<launcher dir>/versions" is kept when its SHA-1 is the published one, otherwise downloaded
// (and checked against that digest as it streams); then it is read.
Result<version::VersionMetadata> download_game_metadata(const version::VersionInfo& game_version,
                                                        const std::filesystem::path& launcher_dir,
                                                        const runtime::TaskContext& context);

// A plain game instance: the one document is the game's own.
class VanillaGenerator final : public VersionGenerator {
public:
    VanillaGenerator(std::string name, version::VersionInfo game_version)
        : name_(std::move(name)), game_version_(std::move(game_version)) {}

    Result<GeneratorResult> generate(const std::filesystem::path& launcher_dir,
                                     const runtime::TaskContext& context) const override;

private:
    std::string name_;
    version::VersionInfo game_version_;
};

}  // namespace shared::loader_generator
