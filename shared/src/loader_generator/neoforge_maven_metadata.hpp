#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error/result.hpp"
#include "http/response.hpp"
#include "runtime/runtime.hpp"

namespace shared::loader_generator {

// NeoForge's version list, the repository's "maven-metadata.xml": <root><versioning><versions>
// with one <version> per NeoForge version, in document order. Every other element and every
// attribute is ignored; each of the three levels is required.
struct NeoforgeMavenMetadata {
    struct Versions {
        std::vector<std::string> version;
        bool operator==(const Versions&) const = default;
    };
    struct Versioning {
        Versions versions;
        bool operator==(const Versioning&) const = default;
    };
    Versioning versioning;

    bool operator==(const NeoforgeMavenMetadata&) const = default;

    static Result<NeoforgeMavenMetadata> from_text(std::string_view xml);
    // "<neoforge_maven>/releases/net/neoforged/neoforge/maven-metadata.xml"
    static std::string url(std::string_view neoforge_maven);
    // The list in a response from url(): the body must be UTF-8 text and read as the list; either
    // failure is the client's decoding error.
    static Result<NeoforgeMavenMetadata> from_response(const http::Response& response);
    // GET url(neoforge_maven).
    static Result<NeoforgeMavenMetadata> fetch(std::string_view neoforge_maven, const runtime::TaskContext& context);

    const std::vector<std::string>& list() const { return versioning.versions.version; }
    // Whether the list holds exactly `version`.
    bool has_version(std::string_view version) const;
    // The versions that belong to a game version, the last listed first. Game version 1.A.B (or
    // 1.A, meaning 1.A.0) owns the versions "A.B", "A.B.<...>" and "A.B-<...>": "21.1" owns
    // 21.1.10 but not 21.10.2. A game version without a "." owns none.
    std::vector<std::string> get_matching_versions(std::string_view game_version) const;
};

}  // namespace shared::loader_generator
