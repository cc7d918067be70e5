#pragma once

// Corrections of the game's library lists that ship inside the program: targeted patches of
// named libraries, the LWJGL version each game version uses, and complete LWJGL library sets that
// replace a document's own. Each document is parsed on first use, once, and is read-only after.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "error/result.hpp"
#include "json/codec.hpp"
#include "version/library.hpp"
#include "version/version_metadata.hpp"

namespace launcher::version {

using shared::version::Library;

// Fields that replace a matched library's own, each only when given.
struct LibraryPatch {
    std::optional<shared::version::LibraryDownloads> downloads;
    std::optional<std::map<std::string, std::string>> natives;
    std::optional<std::vector<shared::version::Rule>> rules;

    static constexpr std::string_view json_name = "LibraryPatch";
    static constexpr auto json_fields() {
        using namespace shared::json;
        return std::tuple{optional("downloads", &LibraryPatch::downloads), optional("natives", &LibraryPatch::natives),
                          optional("rules", &LibraryPatch::rules)};
    }
    bool operator==(const LibraryPatch&) const = default;
};

struct LibraryPatches {
    std::set<std::string> match;  // full library names
    std::optional<LibraryPatch> override_patch;
    std::optional<std::vector<Library>> additional_libraries;  // placed before the matched library

    static constexpr std::string_view json_name = "LibraryPatches";
    static constexpr auto json_fields() {
        using namespace shared::json;
        return std::tuple{required("match", &LibraryPatches::match), optional("override", &LibraryPatches::override_patch),
                          optional("additionalLibraries", &LibraryPatches::additional_libraries)};
    }
    bool operator==(const LibraryPatches&) const = default;
};

// The complete library set of one LWJGL version.
struct Replacement {
    std::string version;
    std::vector<Library> libraries;

    static constexpr std::string_view json_name = "Replacement";
    static constexpr auto json_fields() {
        using namespace shared::json;
        return std::tuple{required("version", &Replacement::version), required("libraries", &Replacement::libraries)};
    }
    bool operator==(const Replacement&) const = default;
};

struct LibraryOverrides {
    std::set<std::string> lwjgl_group_ids;  // groups whose libraries a replacement set supersedes
    std::vector<Replacement> overrides;

    static constexpr std::string_view json_name = "LibraryOverrides";
    static constexpr auto json_fields() {
        using namespace shared::json;
        return std::tuple{required("lwjgl_group_ids", &LibraryOverrides::lwjgl_group_ids),
                          required("overrides", &LibraryOverrides::overrides)};
    }
    bool operator==(const LibraryOverrides&) const = default;
};

// Game version id to LWJGL version.
using LwjglVersionMatches = std::map<std::string, std::string>;

// The embedded documents. A document that does not parse is a defect of the build: the error
// ("Failed to parse library patches", ... with the parse error beneath) is logged and the
// program stops.
const std::vector<LibraryPatches>& library_patches();
const LwjglVersionMatches& lwjgl_version_matches();
const LibraryOverrides& library_overrides();

// How the embedded texts are read; failures carry the message named above.
shared::Result<std::vector<LibraryPatches>> parse_library_patches(std::string_view text);
shared::Result<LwjglVersionMatches> parse_lwjgl_version_matches(std::string_view text);
shared::Result<LibraryOverrides> parse_library_overrides(std::string_view text);

// The document's libraries corrected: every matching patch applied in order (its additional
// libraries placed before the library that caused them); then, when the document's id has an
// LWJGL version, every library of the LWJGL groups removed and that version's set appended.
// The document is not changed.
std::vector<Library> apply_library_overrides(const shared::version::VersionMetadata& document);

}  // namespace launcher::version
