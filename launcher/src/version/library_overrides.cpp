/*
 * Adjusts a version's library list using three JSON documents embedded in the program. Each
 * document is parsed on first use and kept for the life of the process; one that does not parse
 * aborts the launcher. apply_library_overrides first patches libraries by exact name, then, if the
 * version id is mapped to an LWJGL version, swaps the libraries of the listed groups for the
 * replacement set of that version.
 */
#include "version/library_overrides.hpp"

#include <algorithm>
#include <cstdlib>

#include "json/json.hpp"
#include "logs/logs.hpp"
#include "utils/quote_debug.hpp"

extern "C" {
// Each pair marks the first byte of a document and the position just past its last. They are
// declared as arrays, not pointers, so that the symbol's own address is the start of the data.
extern const char launcher_library_patches[], launcher_library_patches_end[];
extern const char launcher_lwjgl_version_matches[], launcher_lwjgl_version_matches_end[];
extern const char launcher_library_overrides[], launcher_library_overrides_end[];
}

namespace launcher::version {

using shared::Error;
using shared::Result;

namespace {

constexpr shared::logs::Target kLog{"launcher::version::overrides"};

template <class T>
Result<T> parse_document(std::string_view text, std::string_view failure) {
    auto parsed = shared::json::read<T>(text);
    // The parser's error is kept as the cause, so the logged description shows both which document
    // failed and why.
    if (!parsed) return Error(std::string(failure)).caused_by(std::move(parsed).error());
    return parsed;
}

// Unwraps an embedded document. There is no error path for callers, which is why the accessors
// below can return plain references.
template <class T>
T parsed_or_stop(Result<T> parsed) {
    if (!parsed) {
        kLog.error("{}", parsed.error().full_description());
        std::abort();
    }
    return std::move(parsed).value();
}

// The length comes from the two symbols, so the data needs no terminating null.
std::string_view embedded(const char* begin, const char* end) {
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

// The part of a library name before the first ":", or the whole name.
std::string_view group_of(std::string_view name) { return name.substr(0, name.find(':')); }

// A field present in the patch replaces the library's whole value without merging; an absent one
// leaves it alone. When several patches match, the later one wins field by field.
void apply_patch(Library& library, const LibraryPatch& patch) {
    if (patch.downloads) library.downloads = patch.downloads;
    if (patch.natives) library.natives = patch.natives;
    if (patch.rules) library.rules = patch.rules;
}

}  // namespace

Result<std::vector<LibraryPatches>> parse_library_patches(std::string_view text) {
    return parse_document<std::vector<LibraryPatches>>(text, "Failed to parse library patches");
}

Result<LwjglVersionMatches> parse_lwjgl_version_matches(std::string_view text) {
    return parse_document<LwjglVersionMatches>(text, "Failed to parse lwjgl version matches");
}

Result<LibraryOverrides> parse_library_overrides(std::string_view text) {
    return parse_document<LibraryOverrides>(text, "Failed to parse library overrides");
}

// Function-local statics: the first caller parses, concurrent first callers wait for it.
const std::vector<LibraryPatches>& library_patches() {
    static const auto value =
        parsed_or_stop(parse_library_patches(embedded(launcher_library_patches, launcher_library_patches_end)));
    return value;
}

const LwjglVersionMatches& lwjgl_version_matches() {
    static const auto value = parsed_or_stop(
        parse_lwjgl_version_matches(embedded(launcher_lwjgl_version_matches, launcher_lwjgl_version_matches_end)));
    return value;
}

// Called just for versions with a mapped LWJGL version, so this document is not parsed, and cannot
// stop the launcher, before such a version comes up.
const LibraryOverrides& library_overrides() {
    static const auto value =
        parsed_or_stop(parse_library_overrides(embedded(launcher_library_overrides, launcher_library_overrides_end)));
    return value;
}

std::vector<Library> apply_library_overrides(const shared::version::VersionMetadata& document) {
    const auto& matches = lwjgl_version_matches();
    const auto match = matches.find(document.id);
    const std::string* lwjgl_version = match == matches.end() ? nullptr : &match->second;
    if (lwjgl_version != nullptr) {
        kLog.info("Found main lwjgl version: {}", shared::utils::excerpt(*lwjgl_version));
    } else {
        kLog.info("No main lwjgl version found");
    }

    std::vector<Library> result;
    for (const Library& original : document.libraries) {
        // Patched as a copy, because the document is const and its original name is still needed
        // for matching.
        Library library = original;
        for (const LibraryPatches& patches : library_patches()) {
            // Matched on the document's name: no patch changes a name.
            if (!patches.match.contains(original.name)) continue;
            if (patches.override_patch) {
                kLog.info("Modifying library: {}", original.name);
                apply_patch(library, *patches.override_patch);
            }
            if (patches.additional_libraries) {
                kLog.info("Adding additional libraries for {}", original.name);
                // Additions land before the library that brought them in: if a patch matching B
                // adds C, the list A, B becomes A, C, B. They are not run through the patches
                // themselves.
                result.insert(result.end(), patches.additional_libraries->begin(), patches.additional_libraries->end());
            }
        }
        result.push_back(std::move(library));
    }
    kLog.info("Processed {} libraries with mojang overrides", result.size());

    if (lwjgl_version != nullptr) {
        const LibraryOverrides& overrides = library_overrides();
        // Runs over the patched result, so libraries added by patches are removed too if their
        // group is listed. The group must match exactly: "org.lwjgl:lwjgl:3.3.1" is looked up as
        // "org.lwjgl".
        std::erase_if(result, [&](const Library& library) {
            return overrides.lwjgl_group_ids.contains(std::string(group_of(library.name)));
        });
        // Has to follow the removal, which would otherwise also strip replacements belonging to
        // the listed groups. Every replacement with the matching version contributes, in document
        // order, at the end of the list.
        for (const Replacement& replacement : overrides.overrides) {
            if (replacement.version != *lwjgl_version) continue;
            kLog.info("Adding override libraries for version {}", shared::utils::excerpt(*lwjgl_version));
            result.insert(result.end(), replacement.libraries.begin(), replacement.libraries.end());
        }
    }
    kLog.info("Processed {} libraries with overrides", result.size());
    return result;
}

}  // namespace launcher::version
