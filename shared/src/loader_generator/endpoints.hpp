#pragma once

#include <string>

#include "build_settings.hpp"

namespace shared::loader_generator {

// The base addresses of the loader services (and of the Java package service, for an installer
// that needs a runtime), without a trailing "/". The defaults are the build's
// settings; tests point them at loopback servers.
struct LoaderEndpoints {
    std::string fabric_meta{build_settings::fabric_meta_base_url()};        // loader lists and profiles
    std::string forge_files{build_settings::forge_files_base_url()};        // promotions and version list
    std::string forge_maven{build_settings::forge_maven_base_url()};        // Forge installers
    std::string neoforge_maven{build_settings::neoforge_maven_base_url()};  // version list and installers
    std::string java_packages{build_settings::java_packages_base_url()};    // a Java for an installer
};

}  // namespace shared::loader_generator
