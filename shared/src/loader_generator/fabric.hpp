#pragma once

// Fabric instances: the game's document plus the Fabric loader's profile document for one game
// version and one loader version, both from the Fabric meta service.

#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/codec.hpp"
#include "loader_generator/endpoints.hpp"
#include "loader_generator/loader_document.hpp"
#include "loader_generator/version_generator.hpp"
#include "version/version_manifest.hpp"

namespace shared::loader_generator {

struct FabricVersionLoader {
    std::string version;

    static constexpr std::string_view json_name = "FabricVersionLoader";
    static constexpr auto json_fields() { return std::tuple{json::required("version", &FabricVersionLoader::version)}; }
    bool operator==(const FabricVersionLoader&) const = default;
};

// One entry of a game version's loader list; other keys of the service are ignored.
struct FabricVersionMeta {
    FabricVersionLoader loader;

    static constexpr std::string_view json_name = "FabricVersionMeta";
    static constexpr auto json_fields() { return std::tuple{json::required("loader", &FabricVersionMeta::loader)}; }
    bool operator==(const FabricVersionMeta&) const = default;
};

// The loader list of one game version, newest loader first.
struct FabricVersionsMeta {
    // A list body; one malformed element fails the whole list.
    static Result<std::vector<FabricVersionMeta>> from_bytes(std::string_view bytes);
    // GET "<fabric_meta>/v2/versions/loader/<game version>" (a new client without time limits;
    // statuses 400 to 599 fail).
    static Result<std::vector<FabricVersionMeta>> fetch(std::string_view fabric_meta, std::string_view game_version,
                                                        const runtime::TaskContext& context);
};

// Fetches the profile document "<fabric_meta>/v2/versions/loader/<game>/<loader>/profile/json"
// and writes it, compactly rewritten, to "<launcher dir>/versions/<its id>/<its id>.json",
// replacing what is there, once its id passed loader_document_path (none of the `reserved` ids,
// unless a document in use that is on disk with the same content); a refused profile writes
// nothing.
Result<version::VersionMetadata> download_fabric_metadata(std::string_view fabric_meta, std::string_view game_version,
                                                          std::string_view loader_version,
                                                          const std::filesystem::path& launcher_dir, const ReservedIds& reserved,
                                                          const runtime::TaskContext& context);

// The game's document first, the Fabric profile second. The loader version is used as chosen,
// also when empty; the profile is fetched and rewritten on every run. `reserved`: the ids the
// profile may not take (the official game versions, the documents the known instances record).
class FabricGenerator final : public VersionGenerator {
public:
    FabricGenerator(std::string name, version::VersionInfo game_version, std::string loader_version, LoaderEndpoints endpoints,
                    ReservedIds reserved)
        : name_(std::move(name)),
          game_version_(std::move(game_version)),
          loader_version_(std::move(loader_version)),
          endpoints_(std::move(endpoints)),
          reserved_(std::move(reserved)) {}

    Result<GeneratorResult> generate(const std::filesystem::path& launcher_dir,
                                     const runtime::TaskContext& context) const override;

private:
    std::string name_;
    version::VersionInfo game_version_;
    std::string loader_version_;
    LoaderEndpoints endpoints_;
    ReservedIds reserved_;
};

}  // namespace shared::loader_generator
