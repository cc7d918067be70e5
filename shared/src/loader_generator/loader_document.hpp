#pragma once

// A loader's version document is named by an id from outside (the Fabric profile's "id", the id
// an installer reports): before anything is written under that id, it is checked, so that a
// loader's reply can never take the place of a game document or of another instance's, whether
// that document is on disk already or is yet to be downloaded.

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "error/result.hpp"

namespace shared::loader_generator {

// The version documents, by id, that the instances this machine knows rely on: each instance's
// own and its parents'.
using DocumentsInUse = std::set<std::string, std::less<>>;

// The ids a loader's document may not take as its own.
struct ReservedIds {
    // Every game version of the official version list: a game document is downloaded to its id's
    // path whenever an instance of that version needs it, replacing whatever a loader left there.
    std::set<std::string, std::less<>> game_versions;
    // The documents the known instances (local and the operator's) record.
    DocumentsInUse in_use;
};

enum class LoaderDocumentError { SameAsGameVersion, OfficialGameVersion, InUse };

constexpr std::string_view error_message(LoaderDocumentError error) {
    switch (error) {
        case LoaderDocumentError::SameAsGameVersion: return "The loader's version document has the id of its game version";
        case LoaderDocumentError::OfficialGameVersion: return "The loader's version document has the id of a game version";
        case LoaderDocumentError::InUse: return "The loader's version document would replace one that another instance uses";
    }
    return "";
}

// Where the loader's document `bytes`, named `id` from outside, may be written:
// "<versions dir>/<id>/<id>.json", once `id` is one path component, differs from `game_version`
// (whose document it would replace and which it would name as its own parent) and from every
// game version of `reserved`, and is either no document of `reserved.in_use` or one that is on
// disk with these very bytes (a second instance of one loader version writes it again as it is).
// An id in use whose document is not on disk yet is refused too: the instance that records it
// would find the loader's document in place of its own. Nothing is written or created here.
Result<std::filesystem::path> loader_document_path(const std::filesystem::path& versions_dir, std::string_view id,
                                                   std::string_view bytes, std::string_view game_version,
                                                   const ReservedIds& reserved);

}  // namespace shared::loader_generator
