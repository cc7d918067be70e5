/*
 * Reads Forge's promoted versions, from bytes or over HTTP, and looks one up by game version and
 * kind. Both readers decode through the field list declared with the type.
 */
#include "loader_generator/forge_promotions.hpp"

#include "json/json.hpp"
#include "version/fetch_json.hpp"

namespace shared::loader_generator {

Result<ForgePromotions> ForgePromotions::from_bytes(std::string_view bytes) { return json::read<ForgePromotions>(bytes); }

std::string ForgePromotions::url(std::string_view forge_files) {
    return std::string(forge_files) + "/net/minecraftforge/forge/promotions_slim.json";
}

Result<ForgePromotions> ForgePromotions::fetch(std::string_view forge_files, const runtime::TaskContext& context) {
    return version::fetch_json<ForgePromotions>(url(forge_files), http::kLoaderCatalogueLimit, context.stop_token());
}

std::optional<std::string> ForgePromotions::get_latest_version(std::string_view game_version, std::string_view kind) const {
    // 1.20.1 and latest give the key 1.20.1-latest; a key that is absent is an empty result, not
    // an error.
    std::string key(game_version);
    key += '-';
    key += kind;
    const auto found = promos.find(key);
    if (found == promos.end()) return std::nullopt;
    return found->second;
}

}  // namespace shared::loader_generator
