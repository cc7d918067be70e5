#pragma once

// The generators of new local instances: each writes the version documents of one kind of
// instance (vanilla, Fabric, Forge or NeoForge) below the launcher directory.

#include <filesystem>
#include <vector>

#include "error/result.hpp"
#include "runtime/runtime.hpp"
#include "version/version_metadata.hpp"

namespace shared::loader_generator {

// The documents a generator produced, in inheritance order: the game's own document first, the
// instance's own document last. Each is on disk as "<launcher dir>/versions/<id>/<id>.json".
struct GeneratorResult {
    std::vector<version::VersionMetadata> metadata;
};

// One kind of instance generator. The caller owns it (usually behind a std::unique_ptr of this
// type) and keeps it alive while generate() runs.
class VersionGenerator {
public:
    virtual ~VersionGenerator() = default;

    // Writes the instance's version documents below `launcher_dir` (the base of "versions",
    // "versions_extra" and "libraries"). Runs on the calling worker thread; every wait honours
    // the context's token, and a cancelled run ends with RuntimeError::Cancelled, leaving the
    // files already in place.
    virtual Result<GeneratorResult> generate(const std::filesystem::path& launcher_dir,
                                             const runtime::TaskContext& context) const = 0;
};

}  // namespace shared::loader_generator
