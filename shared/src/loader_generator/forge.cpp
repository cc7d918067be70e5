/*
 * Installs Forge or NeoForge in a work directory and takes the outcome over into the launcher's
 * trees. generate obtains the game's document, resolves the loader version against the published
 * list, lets install_forge do the installation, and checks the ids it got back before it copies
 * anything. Libraries are copied first and version documents last, so a cancel or a failed copy
 * among the jars leaves no new loader document that refers to missing files. Both loaders share
 * this path and differ in the version list, the directory name and what the installer step makes
 * of the loader kind.
 */
#include "loader_generator/forge.hpp"

#include "files/file_io.hpp"
#include "files/files.hpp"
#include "loader_generator/forge_installer.hpp"
#include "loader_generator/forge_maven_metadata.hpp"
#include "loader_generator/neoforge_maven_metadata.hpp"
#include "loader_generator/vanilla.hpp"
#include "logs/logs.hpp"
#include "paths/paths.hpp"
#include "runtime/cancelled.hpp"
#include "utils/quote_debug.hpp"

namespace shared::loader_generator {

namespace fs = std::filesystem;

namespace {

inline constexpr logs::Target kLog{"shared::loader_generator::forge"};

// The installer's library jars below `libraries`, relative to it, in listing order. Only the
// extension "jar" exactly counts: no ".JAR", ".pom" or ".sha1".
Result<std::vector<fs::path>> list_library_jars(const fs::path& libraries) {
    const std::vector<fs::path> files = TRY(files::get_files_in_dir(libraries));
    std::vector<fs::path> jars;
    for (const fs::path& file : files) {
        // The path is kept relative with its subdirectories, because generate joins it both to the
        // source and to the target directory.
        if (file.extension() == ".jar") jars.push_back(file.lexically_relative(libraries));
    }
    return jars;
}

// ["a/b.jar", "c.jar"]
auto debug_list(const std::vector<fs::path>& paths) {
    return utils::quoted_list(paths, [](const fs::path& path) -> const std::string& { return path.native(); });
}

}  // namespace

// For Forge the text found in the list is returned, since it may differ from the chosen one; a
// NeoForge version must match as it stands. The list is fetched on every call, so generate needs
// it even when the work directory already holds a finished installation.
Result<std::string> ForgeGenerator::resolve_loader_version(const runtime::TaskContext& context) const {
    const std::string& game = game_version_.id;
    if (loader_ == Loader::Forge) {
        const ForgeMavenMetadata list = TRY(ForgeMavenMetadata::fetch(endpoints_.forge_files, context));
        if (auto found = list.find_version(game, loader_version_)) return std::move(*found);
    } else {
        const NeoforgeMavenMetadata list = TRY(NeoforgeMavenMetadata::fetch(endpoints_.neoforge_maven, context));
        if (list.has_version(loader_version_)) return loader_version_;
    }
    // A failed fetch has already returned above, so getting here means the list was read and does
    // not hold the version.
    kLog.error("{} version {} not found for minecraft {}", display_name(loader_), utils::excerpt(loader_version_), utils::excerpt(game));
    return ForgeVersionNotFound{loader_version_, game}.to_error();
}

Result<GeneratorResult> ForgeGenerator::generate(const fs::path& launcher_dir, const runtime::TaskContext& context) const {
    const std::string_view loader_name = display_name(loader_);
    const std::string& game_id = game_version_.id;
    kLog.info("Generating {} instance \"{}\", minecraft version {}", loader_name, name_, game_id);
    kLog.info("Downloading vanilla version metadata");
    version::VersionMetadata game = TRY(download_game_metadata(game_version_, launcher_dir, context));

    const std::string resolved = TRY(resolve_loader_version(context));
    kLog.info("Using {} version {}", loader_name, resolved);

    // Both versions come from outside: together they must stay one directory name.
    const std::string work_name = game_id + "-" + resolved;
    TRY(paths::check_path_component(work_name));
    // Game 1.20.1 with Forge 47.2.0 works in ".forge/1.20.1-47.2.0", so each pair of versions has
    // its own installer files and its own completion marker.
    const fs::path work_dir = launcher_dir / ("." + std::string(lower_name(loader_))) / work_name;
    const fs::path java_dir = TRY(paths::get_java_dir(launcher_dir));
    // With a work directory that is already marked as finished, this runs no installer and only
    // reads the recorded id back.
    const std::string installed_id =
        TRY(install_forge(work_dir, java_dir, resolved, progress_, game, loader_, endpoints_, temp_dir_, context));

    kLog.info("Copying version metadata");
    const fs::path versions_dir = TRY(paths::get_versions_dir(launcher_dir));
    const fs::path installed_rel_path = TRY(paths::get_rel_metadata_path(installed_id));
    const fs::path installed_document = work_dir / "versions" / installed_rel_path;
    // The raw text is kept beside the parsed document: the first check below needs exactly what a
    // file copy would put on disk, the second the rewritten form.
    const std::string installed_text = TRY(files::read_text_file(installed_document));
    version::VersionMetadata loader_document = TRY(version::VersionMetadata::from_text(installed_text));
    // Both ids are the installer's: each is checked before anything lands in the launcher's trees.
    // The installed document is taken over as it is only where its own id names another one.
    const bool copied_as_installed = installed_id != loader_document.id;
    fs::path copy_target;
    if (copied_as_installed) copy_target = TRY(loader_document_path(versions_dir, installed_id, installed_text, game_id, reserved_));
    // This check is unconditional because the save at the end happens in either case.
    TRY(loader_document_path(versions_dir, loader_document.id, loader_document.to_json(), game_id, reserved_));

    const fs::path work_libraries = work_dir / "libraries";
    const std::vector<fs::path> jars = TRY(list_library_jars(work_libraries));
    kLog.info("Found {} extra {} libs", jars.size(), loader_name);
    kLog.debug("Extra {} libs: {}", loader_name, debug_list(jars));
    const fs::path libraries_dir = TRY(paths::get_libraries_dir(launcher_dir));
    for (const fs::path& jar : jars) {
        // A cancel takes effect between two jars; those already copied stay in the libraries
        // directory.
        if (context.stop_requested()) return runtime::RuntimeError::Cancelled;
        const fs::path target = TRY(paths::parent_created(libraries_dir / jar));
        TRY(files::copy_file_atomically(work_libraries / jar, target));
    }

    if (copied_as_installed) {
        // The directory is created only now and not with the check above, so that a refused id
        // leaves nothing behind in the versions directory.
        TRY(paths::parent_created(copy_target));
        TRY(files::copy_file_atomically(installed_document, copy_target));
    }
    TRY(loader_document.save(versions_dir, context));
    kLog.info("{} version \"{}\" generated", loader_name, name_);
    GeneratorResult result;
    result.metadata.push_back(std::move(game));
    result.metadata.push_back(std::move(loader_document));
    return result;
}

}  // namespace shared::loader_generator
