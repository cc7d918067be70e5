#include "version/asset_metadata.hpp"

#include "json/json.hpp"

namespace shared::version {

Result<AssetsMetadata> AssetsMetadata::from_bytes(std::string_view bytes) { return json::read<AssetsMetadata>(bytes); }

}  // namespace shared::version
