#pragma once

#include <string>
#include <string_view>

#include "error/error.hpp"

namespace shared::loader_generator {

// The loaders installed by running their own installer.
enum class Loader { Forge, Neoforge };

// "Forge" or "Neoforge": how log lines name the loader.
constexpr std::string_view display_name(Loader loader) { return loader == Loader::Forge ? "Forge" : "Neoforge"; }

// "forge" or "neoforge": the loader in file and directory names.
constexpr std::string_view lower_name(Loader loader) { return loader == Loader::Forge ? "forge" : "neoforge"; }

enum class ForgeError {
    NoForgeProfiles,       // the installer added no profile
    ForgeVersionNotFound,  // see ForgeVersionNotFound, whose text names the versions
};

constexpr std::string_view error_message(ForgeError error) {
    switch (error) {
        case ForgeError::NoForgeProfiles: return "No forge profiles found";
        case ForgeError::ForgeVersionNotFound: return "Forge version not found";
    }
    return "";
}

// A loader version that the loader's version list does not hold for a game version. The text
// says "Forge" for NeoForge too.
struct ForgeVersionNotFound {
    std::string version;       // as the user chose it
    std::string game_version;

    // "Forge version 47.2.0 not found for minecraft 1.20.1"
    std::string to_string() const;
    // ForgeVersionNotFound("47.2.0", "1.20.1")
    std::string debug_string() const;
    // ForgeError::ForgeVersionNotFound with the text above.
    Error to_error() const;
};

}  // namespace shared::loader_generator
