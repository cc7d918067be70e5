/*
 * Locates, fetches and reads asset index files, and turns a parsed index into the list of object
 * files to check. read_or_download brings the index file up to date and then hands over to
 * read_local, so both routes parse the same file on disk. get_check_entries works on the parsed
 * objects and only builds entries; it downloads nothing itself.
 */
#include "version/asset_metadata.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "adaptive_download/download_files.hpp"
#include "files/file_io.hpp"
#include "json/json.hpp"
#include "paths/paths.hpp"
#include "progress/run_tasks.hpp"
#include "utils/quote_debug.hpp"

namespace shared::version {

namespace fs = std::filesystem;

namespace {

// The index id names the index file, so it must be one path component.
Result<fs::path> index_path(const fs::path& assets_dir, std::string_view id) {
    // The check must come before the id is joined to the path. The extension is appended as text
    // because replacing it would cut an id such as "1.20" down to "1.json".
    TRY(paths::check_path_component(id));
    return assets_dir / "indexes" / (std::string(id) + ".json");
}

// The hash names the object's directory and file, so only the digest form is accepted.
Status check_object_hash(std::string_view hash) {
    // The length test also rejects an empty hash, which all_of alone would accept, and it
    // guarantees the two leading characters that get_check_entries takes.
    const bool digest = hash.size() == 40 && std::all_of(hash.begin(), hash.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    if (!digest) return Error(fmt::format("Refused asset hash {}: it must be 40 lower-case hexadecimal digits", utils::quote_excerpt(hash)));
    return {};
}

}  // namespace

Result<AssetsMetadata> AssetsMetadata::from_bytes(std::string_view bytes) { return json::read<AssetsMetadata>(bytes); }

Result<AssetsMetadata> AssetsMetadata::read_or_download(const AssetIndex& index, const fs::path& assets_dir,
                                                        const runtime::TaskContext& context) {
    const fs::path path = TRY(index_path(assets_dir, index.id));
    // The directory has to exist before the download writes into it.
    TRY(paths::parent_created(path));
    progress::NoProgressBar<std::string> check_progress;
    auto to_fetch = TRY(files::get_download_entries(context, {files::CheckEntry{.url = index.url, .path = path, .sha1 = index.sha1,
                                                                                  .limit = http::declared_or(index.size, http::kAssetIndexLimit)}}, check_progress));
    progress::NoProgressBar<std::string> download_progress;
    TRY(adaptive_download::download_files(context, std::move(to_fetch), download_progress, {path.parent_path()}));
    return read_local(assets_dir, index.id, context);
}

Result<AssetsMetadata> AssetsMetadata::read_local(const fs::path& assets_dir, std::string_view id, const runtime::TaskContext& context) {
    const fs::path path = TRY(index_path(assets_dir, id));
    const auto read = [&]() -> Result<std::string> {
        // The system's error as it is: this is a read, and the caller reports it as one.
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return Error::system(ec);
        return files::read_file(path);
    };
    // Only the file read runs as blocking work; parsing follows once its result is back. The
    // lambda refers to the local `path`, which lives until then.
    return from_bytes(TRY(progress::run_blocking<std::string>(context, read)));
}

Result<std::vector<files::CheckEntry>> AssetsMetadata::get_check_entries(const fs::path& assets_dir, std::string_view base,
                                                                         bool check_hashes) const {
    std::vector<files::CheckEntry> entries;
    entries.reserve(objects.size());
    for (const auto& [name, object] : objects) {
        // One malformed hash fails the whole call, so a caller gets no partial list. The error
        // names the asset and carries the hash refusal as its cause.
        if (auto checked = check_object_hash(object.hash); !checked) {
            return Error(fmt::format("Invalid asset {}", utils::quote_excerpt(name))).caused_by(std::move(checked).error());
        }
        const std::string_view prefix = std::string_view(object.hash).substr(0, 2);
        // A hash starting with "ab" gives <base>/ab/<hash> and objects/ab/<hash>. Entries come in
        // the map's unspecified order, and names that share a hash each give an entry with the
        // same path.
        entries.push_back(files::CheckEntry{
            .url = fmt::format("{}/{}/{}", base, prefix, object.hash),
            .path = assets_dir / "objects" / prefix / object.hash,
            .sha1 = object.hash,
            .verify_existing = check_hashes,
            .limit = http::declared_or(object.size, http::kFileLimit),
        });
    }
    return entries;
}

}  // namespace shared::version
