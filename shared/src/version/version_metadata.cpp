#include "version/version_metadata.hpp"

#include <fmt/format.h>

#include "json/json.hpp"

namespace shared::version {

Result<VersionMetadata> VersionMetadata::from_text(std::string_view text) { return json::read<VersionMetadata>(text); }

Result<VersionMetadata> VersionMetadata::from_bytes(std::string_view bytes) { return json::read<VersionMetadata>(bytes); }

std::string VersionMetadata::to_json() const { return json::write(*this); }

Result<Arguments> VersionMetadata::get_arguments() const {
    if (arguments) return *arguments;
    if (minecraft_arguments) return Arguments::from_legacy(*minecraft_arguments);
    return Error(fmt::format("Version {} has neither arguments nor minecraftArguments", id));
}

}  // namespace shared::version
