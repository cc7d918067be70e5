/*
 * Moves version documents between JSON text, the network and their files below a versions
 * directory. The file operations take their path from document_path, which also creates the
 * directory. read_or_download checks the file, downloads it if needed and then reads it back from
 * disk, while fetch leaves the disk alone.
 */
#include "version/version_metadata.hpp"

#include <fmt/format.h>

#include "adaptive_download/download_files.hpp"
#include "files/file_io.hpp"
#include "json/json.hpp"
#include "paths/paths.hpp"
#include "progress/run_tasks.hpp"
#include "version/fetch_json.hpp"
#include "utils/quote_debug.hpp"

namespace shared::version {

namespace fs = std::filesystem;

namespace {

// <versions_dir>/<id>/<id>.json with its directory created; an id that is not a single path
// component is refused.
Result<fs::path> document_path(const fs::path& versions_dir, std::string_view id) {
    const fs::path relative = TRY(paths::get_rel_metadata_path(id));
    // Runs only once the id is accepted, so a refused id creates no directory.
    return paths::parent_created(versions_dir / relative);
}

}  // namespace

Result<VersionMetadata> VersionMetadata::from_text(std::string_view text) { return json::read<VersionMetadata>(text); }

Result<VersionMetadata> VersionMetadata::from_bytes(std::string_view bytes) { return json::read<VersionMetadata>(bytes); }

std::string VersionMetadata::to_json() const { return json::write(*this); }

Result<Arguments> VersionMetadata::get_arguments() const {
    // The current form wins when a document holds both, even if its lists are empty.
    if (arguments) return *arguments;
    if (minecraft_arguments) return Arguments::from_legacy(*minecraft_arguments);
    return Error(fmt::format("Version {} has neither arguments nor minecraftArguments", utils::excerpt(id)));
}

Result<files::CheckEntry> VersionMetadata::get_check_entry(const MetadataInfo& info, const fs::path& versions_dir) {
    fs::path path = TRY(document_path(versions_dir, info.id));
    return files::CheckEntry{.url = info.url, .path = std::move(path), .sha1 = info.sha1, .limit = http::kVersionDocumentLimit};
}

Result<VersionMetadata> VersionMetadata::read_local(std::string_view id, const fs::path& versions_dir,
                                                    const runtime::TaskContext& context) {
    const fs::path path = TRY(document_path(versions_dir, id));
    const std::string text = TRY(progress::run_blocking<std::string>(context, [&] { return files::read_text_file(path); }));
    return from_text(text);
}

Result<VersionMetadata> VersionMetadata::read_or_download(const MetadataInfo& info, const fs::path& versions_dir,
                                                          const runtime::TaskContext& context) {
    files::CheckEntry entry = TRY(get_check_entry(info, versions_dir));
    progress::NoProgressBar<std::string> check_progress;
    // A file that already matches the digest leaves nothing to fetch, and the download below then
    // has no work.
    auto to_fetch = TRY(files::get_download_entries(context, {std::move(entry)}, check_progress));
    progress::NoProgressBar<std::string> download_progress;
    TRY(adaptive_download::download_files(context, std::move(to_fetch), download_progress, {versions_dir}));
    // Reading from disk gives a file just downloaded and one already present the same path through
    // the parser.
    return read_local(info.id, versions_dir, context);
}

Result<VersionMetadata> VersionMetadata::fetch(std::string url, const runtime::TaskContext& context) {
    return fetch_json<VersionMetadata>(std::move(url), http::kVersionDocumentLimit, context.stop_token());
}

Status VersionMetadata::save(const fs::path& versions_dir, const runtime::TaskContext& context) const {
    // The file is named after this document's own id, so changing the id before saving writes a
    // different file.
    const fs::path path = TRY(document_path(versions_dir, id));
    // The JSON text is built inside the blocking task, together with the write.
    return progress::run_blocking<void>(context, [&] { return files::write_file_atomically(path, to_json()); });
}

}  // namespace shared::version
