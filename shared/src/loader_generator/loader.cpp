/*
 * Builds the texts and the error for a loader version that was not found. The error carries the
 * plain text, while the debug form passes both values through quote_excerpt.
 */
#include "loader_generator/loader.hpp"

#include <fmt/format.h>

#include "utils/quote_debug.hpp"

namespace shared::loader_generator {

std::string ForgeVersionNotFound::to_string() const {
    return fmt::format("Forge version {} not found for minecraft {}", version, game_version);
}

std::string ForgeVersionNotFound::debug_string() const {
    return fmt::format("ForgeVersionNotFound({}, {})", utils::quote_excerpt(version), utils::quote_excerpt(game_version));
}

Error ForgeVersionNotFound::to_error() const { return Error(ForgeError::ForgeVersionNotFound, to_string()); }

}  // namespace shared::loader_generator
