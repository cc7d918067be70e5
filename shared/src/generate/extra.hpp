#pragma once

#include <filesystem>
#include <string>

#include "error/result.hpp"
#include "runtime/runtime.hpp"
#include "version/extra_version_metadata.hpp"

namespace shared::generate {

// Writes the extra metadata document of a locally created instance. Such an instance prescribes
// nothing (no account backend, include rules, resource base, extra libraries or memory), so
// every instance, whatever its loader, gets the same empty document.
class ExtraMetadataGenerator {
public:
    explicit ExtraMetadataGenerator(std::string name) : name_(std::move(name)) {}

    // Writes "<launcher dir>/versions_extra/<name>.json", replacing what is there, and returns
    // the document written.
    Result<version::ExtraVersionMetadata> generate(const std::filesystem::path& launcher_dir,
                                                   const runtime::TaskContext& context) &&;

private:
    std::string name_;
};

}  // namespace shared::generate
