#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.hpp"
#include "runtime/runtime.hpp"

namespace shared::loader_generator {

// Forge's version list ("maven-metadata.json"): game version to the full Forge version names
// "<game version>-<Forge version>", in the document's order. A game version given twice keeps its
// later list.
struct ForgeMavenMetadata {
    std::map<std::string, std::vector<std::string>> versions;

    bool operator==(const ForgeMavenMetadata&) const = default;

    static Result<ForgeMavenMetadata> from_bytes(std::string_view bytes);
    // "<forge_files>/net/minecraftforge/forge/maven-metadata.json"
    static std::string url(std::string_view forge_files);
    // GET url(forge_files).
    static Result<ForgeMavenMetadata> fetch(std::string_view forge_files, const runtime::TaskContext& context);

    // Whether the game version's list holds exactly "<game version>-<version>".
    bool has_version(std::string_view game_version, std::string_view version) const;
    // The form in which the list holds `version`: itself, else "<version>-<game version>" (older
    // versions carry the game version twice); none when it holds neither.
    std::optional<std::string> find_version(std::string_view game_version, std::string_view version) const;
};

}  // namespace shared::loader_generator
