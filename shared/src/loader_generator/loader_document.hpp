#pragma once

// A loader's version document is named by an id from outside (the Fabric profile's "id", the id
// an installer reports): before anything is written under that id, it is checked, so that a
// loader's reply can never replace a game document or another instance's.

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

enum class LoaderDocumentError { SameAsGameVersion, InUse };

constexpr std::string_view error_message(LoaderDocumentError error) {
    switch (error) {
        case LoaderDocumentError::SameAsGameVersion: return "The loader's version document has the id of its game version";
        case LoaderDocumentError::InUse: return "The loader's version document would replace one that another instance uses";
    }
    return "";
}

// Where the loader's document `bytes`, named `id` from outside, may be written:
// "<versions dir>/<id>/<id>.json", once `id` is one path component, differs from `game_version`
// (whose document it would replace and which it would name as its own parent), and names no
// document of `in_use` that is on disk with other bytes (the same bytes may be written again: a
// second instance of one loader version). Nothing is written or created here.
Result<std::filesystem::path> loader_document_path(const std::filesystem::path& versions_dir, std::string_view id,
                                                   std::string_view bytes, std::string_view game_version,
                                                   const DocumentsInUse& in_use);

}  // namespace shared::loader_generator
