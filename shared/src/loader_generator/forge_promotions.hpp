#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "error/result.hpp"
#include "json/codec.hpp"
#include "runtime/runtime.hpp"

namespace shared::loader_generator {

// Forge's promotions document ("promotions_slim.json"): "<game version>-<kind>" to the promoted
// Forge version, without the game-version prefix. Other keys of the document are ignored.
struct ForgePromotions {
    std::map<std::string, std::string> promos;

    static constexpr std::string_view json_name = "ForgePromotions";
    static constexpr auto json_fields() { return std::tuple{json::required("promos", &ForgePromotions::promos)}; }
    bool operator==(const ForgePromotions&) const = default;

    static Result<ForgePromotions> from_bytes(std::string_view bytes);
    // "<forge_files>/net/minecraftforge/forge/promotions_slim.json"
    static std::string url(std::string_view forge_files);
    // GET url(forge_files).
    static Result<ForgePromotions> fetch(std::string_view forge_files, const runtime::TaskContext& context);

    // The version promoted as `kind` ("recommended", "latest") for the game version, if any.
    std::optional<std::string> get_latest_version(std::string_view game_version, std::string_view kind) const;
};

}  // namespace shared::loader_generator
