#include "version/sync.hpp"

#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "adaptive_download/download_files.hpp"
#include "files/files.hpp"
#include "paths/paths.hpp"
#include "utils/quote_debug.hpp"
#include "utils/random.hpp"
#include "version/asset_metadata.hpp"
#include "version/include_rules.hpp"
#include "version/library_entries.hpp"
#include "version/natives.hpp"
#include "version/rule.hpp"
#include "version/sync_log.hpp"

namespace launcher::version {

namespace fs = std::filesystem;
using shared::Status;
using shared::files::CheckEntry;
using shared::files::DownloadEntry;
using shared::version::AuthBackend;

namespace {

template <class T>
void append(std::vector<T>& to, std::vector<T> more) {
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

bool prescribes_microsoft(const CompleteVersionMetadata& version_metadata) {
    const auto& extra = version_metadata.extra;
    return extra && extra->auth_backend && std::holds_alternative<AuthBackend::Microsoft>(extra->auth_backend->kind);
}

}  // namespace

Status sync_instance(const CompleteVersionMetadata& version_metadata, const fs::path& launcher_dir, const fs::path& assets_dir,
                     shared::progress::ProgressBar<lang::LangMessage>& progress_bar, bool force_overwrite, const SyncSetup& setup,
                     const shared::runtime::TaskContext& context) {
    const fs::path libraries_dir = TRY(shared::paths::get_libraries_dir(launcher_dir));
    const fs::path natives_dir = TRY(shared::paths::get_natives_dir(launcher_dir, version_metadata.root().id));
    const fs::path instance_dir = TRY(shared::paths::get_instance_dir(launcher_dir, version_metadata.name));
    const std::string natives_key = shared::version::get_arch_os_name(setup.os, setup.arch);

    // A loader instance keeps the game's client jar under its own version id.
    const auto client = TRY(version_metadata.get_client_download());
    const fs::path client_jar = TRY(shared::paths::get_client_jar_path(launcher_dir, version_metadata.metadata.back().id));
    std::vector<CheckEntry> checks{
        {.url = client.url, .path = client_jar, .sha1 = client.sha1, .limit = shared::http::declared_or(client.size, shared::http::kFileLimit)}};

    auto libraries = version_metadata.get_libraries_with_overrides(setup.os, setup.arch);
    if (version_metadata.extra) {
        const auto& extra_libraries = version_metadata.extra->extra_forge_libs;
        libraries.insert(libraries.end(), extra_libraries.begin(), extra_libraries.end());
    }
    auto library_entries = TRY(get_libraries_entries(libraries_dir, libraries, natives_key, context));
    append(checks, std::move(library_entries));

    if (version_metadata.extra) {
        auto object_entries = TRY(get_objects_entries(instance_dir, *version_metadata.extra, force_overwrite, context));
        append(checks, std::move(object_entries));
    }

    if (!prescribes_microsoft(version_metadata)) {
        fs::path agent = TRY(shared::paths::get_agent_jar_path(libraries_dir));
        checks.push_back({.url = setup.agent_url, .path = std::move(agent), .sha1 = setup.agent_sha1});
    }

    const auto asset_index = TRY(version_metadata.get_asset_index());
    const auto assets = TRY(shared::version::AssetsMetadata::read_or_download(asset_index, assets_dir, context));
    const auto& extra = version_metadata.extra;
    const std::string& objects_base = extra && extra->resources_url_base ? *extra->resources_url_base : setup.resources_base_url;
    auto asset_entries = TRY(assets.get_check_entries(assets_dir, objects_base, force_overwrite));
    append(checks, std::move(asset_entries));

    kSyncLog.info("Got {} check download entries", checks.size());
    progress_bar.set_message(lang::LangMessage::CheckingFiles);
    auto downloads = TRY(shared::files::get_download_entries(context, std::move(checks), progress_bar));

    // A fresh generator each time, so that many launchers starting together spread their requests.
    shared::utils::RandomIndices random;
    TRY(shared::utils::shuffle(downloads, random));
    kSyncLog.info("Got {} download entries", downloads.size());
    kSyncLog.debug("Paths to download: {}",
                   shared::utils::quoted_list(downloads, [](const DownloadEntry& entry) { return entry.path.string(); }));

    progress_bar.set_message(lang::LangMessage::DownloadingFiles);
    TRY(shared::adaptive_download::download_files(context, std::move(downloads), progress_bar,
                                                  {libraries_dir, client_jar.parent_path(), instance_dir, assets_dir}));

    TRY(extract_natives(libraries, libraries_dir, natives_dir, natives_key));
    return mark_download_complete(version_metadata, instance_dir, context);
}

}  // namespace launcher::version
