/*
 * Creates a local instance by running the chosen loader's generator and describing the files it
 * wrote as a manifest entry. create_new_instance() validates the request, runs the generator,
 * writes the extra metadata and ends in get_version_info(), which hashes the documents back from
 * disk. That order matters: the documents must exist before they can be hashed, and extra metadata
 * written after the entry was built would be missing from it. A failing step returns its error at
 * once, and the later ones do not run.
 */
#include "generate/manifest.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "files/files.hpp"
#include "generate/extra.hpp"
#include "loader_generator/fabric.hpp"
#include "loader_generator/forge.hpp"
#include "loader_generator/vanilla.hpp"
#include "logs/logs.hpp"
#include "paths/paths.hpp"
#include "progress/progress_bar.hpp"
#include "progress/run_tasks.hpp"
#include "utils/url.hpp"

namespace shared::generate {

namespace {

namespace fs = std::filesystem;
using loader_generator::VersionGenerator;

// The window's module: the warning belongs to what the user chose there.
constexpr logs::Target kLog{"launcher::app::new_instance_state"};

// The ids a loader's document may not take: every game version the official list names, and every
// document the known instances record.
loader_generator::ReservedIds reserved_ids(const NewInstanceParams& params,
                                           const std::vector<version::VersionInfo>& official_versions) {
    // The parameters are const, so the documents in use are copied; the official ids go beside
    // them in a separate field.
    loader_generator::ReservedIds reserved{.in_use = params.documents_in_use};
    for (const version::VersionInfo& entry : official_versions) reserved.game_versions.insert(entry.id);
    return reserved;
}

// Loader names are compared exactly, case included, so "fabric" ends in UnknownLoader. The
// reserved ids reach the Fabric and Forge generators only; the vanilla one is built without them.
Result<std::unique_ptr<VersionGenerator>> generator_for(const NewInstanceParams& params, const version::VersionInfo& game,
                                                        loader_generator::ReservedIds reserved, const CreationServices& services) {
    using namespace loader_generator;
    if (params.loader == "Vanilla") {
        if (!params.loader_version.empty()) kLog.warn("Ignoring loader version for vanilla version");
        return std::unique_ptr<VersionGenerator>(std::make_unique<VanillaGenerator>(params.instance_name, game));
    }
    if (params.loader == "Fabric") {
        return std::unique_ptr<VersionGenerator>(
            std::make_unique<FabricGenerator>(params.instance_name, game, params.loader_version, services.endpoints, std::move(reserved)));
    }
    if (params.loader == "Forge" || params.loader == "NeoForge") {
        // The enclosing condition admits just two names, so whatever is not "Forge" here is
        // "NeoForge". Both share one generator, told apart by this value.
        const Loader loader = params.loader == "Forge" ? Loader::Forge : Loader::Neoforge;
        return std::unique_ptr<VersionGenerator>(std::make_unique<ForgeGenerator>(
            params.instance_name, game, params.loader_version, std::make_shared<progress::NoProgressBar<std::string>>(), loader,
            services.endpoints, services.temp_dir, std::move(reserved)));
    }
    return CreationError::UnknownLoader;
}

Result<std::string> hash_on_blocking_pool(const fs::path& path, const runtime::TaskContext& context) {
    // The stop token is handed on to hash_file, so a stop request can reach a hash that is already
    // running.
    return progress::run_blocking<std::string>(context, [&] { return files::hash_file(path, context.stop_token()); });
}

}  // namespace

Result<version::VersionInfo> create_new_instance(const NewInstanceParams& params,
                                                 const std::vector<version::VersionInfo>& official_versions,
                                                 const fs::path& launcher_dir, const CreationServices& services,
                                                 const runtime::TaskContext& context) {
    // The name becomes a file name ("versions_extra/<name>.json") and later a directory: refuse it
    // before anything is downloaded or installed.
    TRY(paths::check_path_component(params.instance_name));

    // Ids must match exactly, and the first match wins. The iterator points into
    // official_versions, so that list must stay unchanged while it is used.
    const auto game = std::find_if(official_versions.begin(), official_versions.end(),
                                   [&](const version::VersionInfo& entry) { return entry.id == params.game_version; });
    if (game == official_versions.end()) return loader_generator::VanillaGeneratorError::VersionNotFound;

    const std::unique_ptr<VersionGenerator> generator = TRY(generator_for(params, *game, reserved_ids(params, official_versions), services));
    const loader_generator::GeneratorResult generated = TRY(generator->generate(launcher_dir, context));
    TRY(ExtraMetadataGenerator(params.instance_name).generate(launcher_dir, context));
    return get_version_info(launcher_dir, params.instance_name, generated.metadata, context);
}

Result<version::VersionInfo> get_version_info(const fs::path& launcher_dir, std::string_view instance_name,
                                              const std::vector<version::VersionMetadata>& generated,
                                              const runtime::TaskContext& context) {
    std::vector<version::MetadataInfo> documents;
    for (const version::VersionMetadata& document : generated) {
        const fs::path rel_document_path = TRY(paths::get_rel_metadata_path(document.id));
        // One relative path serves both the file to hash and the URL, so the digest and the
        // address in the entry name the same document.
        const fs::path rel_path = fs::path("versions") / rel_document_path;
        std::string sha1 = TRY(hash_on_blocking_pool(launcher_dir / rel_path, context));
        documents.push_back({.id = document.id, .url = utils::url_from_rel_path(rel_path, kEmptyUrl), .sha1 = std::move(sha1)});
    }

    // This function can also be called on its own, so it checks the name itself before building a
    // path from it; a name with a separator could otherwise lead out of versions_extra.
    TRY(paths::check_path_component(instance_name));
    const fs::path extra_rel_path = fs::path("versions_extra") / (std::string(instance_name) + ".json");
    std::optional<std::string> extra_url;
    std::optional<std::string> extra_sha1;
    std::error_code ec;
    // With the error_code form, a path that cannot be examined reads as absent and the entry
    // simply has no extra metadata. Once the file is found, though, a failure to hash it fails the
    // whole call.
    if (fs::exists(launcher_dir / extra_rel_path, ec)) {
        extra_sha1 = TRY(hash_on_blocking_pool(launcher_dir / extra_rel_path, context));
        extra_url = utils::url_from_rel_path(extra_rel_path, kEmptyUrl);
    }

    // Must come before back(), which is undefined on an empty vector.
    if (documents.empty()) return CreationError::NoChildMetadata;
    // The generated order decides the roles. Documents "1.20.1" and "1.20.1-loader" make the
    // second the entry's own and leave "1.20.1" in inherits_from; a single document leaves
    // inherits_from empty.
    version::MetadataInfo own = std::move(documents.back());
    documents.pop_back();
    return version::VersionInfo{.id = std::move(own.id),
                                .url = std::move(own.url),
                                .sha1 = std::move(own.sha1),
                                .name = std::string(instance_name),
                                .inherits_from = std::move(documents),
                                .extra_metadata_url = std::move(extra_url),
                                .extra_metadata_sha1 = std::move(extra_sha1)};
}

}  // namespace shared::generate
