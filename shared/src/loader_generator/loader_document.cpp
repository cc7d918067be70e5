/*
 * Decides where a loader's version document may be written and refuses ids that would displace
 * another document. The checks go from the id's form, through the game versions, to the documents
 * in use; only the last one reads the disk.
 */
#include "loader_generator/loader_document.hpp"

#include <system_error>

#include <fmt/format.h>

#include "files/file_io.hpp"
#include "http/body_limit.hpp"
#include "paths/paths.hpp"
#include "utils/quote_debug.hpp"

namespace shared::loader_generator {

namespace fs = std::filesystem;

Result<fs::path> loader_document_path(const fs::path& versions_dir, std::string_view id, std::string_view bytes,
                                      std::string_view game_version, const ReservedIds& reserved) {
    // A malformed id fails here, before it can become part of a path.
    const fs::path relative = TRY(paths::get_rel_metadata_path(id));
    const fs::path path = versions_dir / relative;
    if (id == game_version) {
        return Error(LoaderDocumentError::SameAsGameVersion,
                     fmt::format("Refused the loader's version document {}: it has the id of its game version",
                                 utils::quote_excerpt(id)));
    }
    if (reserved.game_versions.contains(id)) {
        return Error(LoaderDocumentError::OfficialGameVersion,
                     fmt::format("Refused the loader's version document {}: it has the id of a game version of the official "
                                 "version list",
                                 utils::quote_debug(id)));
    }
    // An id that no instance records is free even when a file already lies at the path: that file
    // is not looked at.
    if (!reserved.in_use.contains(id)) return path;
    auto on_disk = files::read_stored_file(path, http::kVersionDocumentLimit.bytes);
    if (on_disk && *on_disk == bytes) return path;  // written again as it is: a second instance of one loader version
    if (!on_disk) {
        // Only a missing file gets a text of its own. Any other read failure falls through to the
        // refusal below, so a document that could not be read never counts as equal.
        const auto code = on_disk.error().system_code();
        if (code && *code == std::errc::no_such_file_or_directory) {
            return Error(LoaderDocumentError::InUse,
                         fmt::format("Refused the loader's version document {}: another instance records a version of "
                                     "that id, whose document is not on disk yet",
                                     utils::quote_debug(id)));
        }
    }
    return Error(LoaderDocumentError::InUse,
                 fmt::format("Refused the loader's version document {}: it would replace {}, which another instance uses",
                             utils::quote_debug(id), utils::quote_debug(path.native())));
}

}  // namespace shared::loader_generator
