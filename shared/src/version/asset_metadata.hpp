#pragma once

// The asset index: asset names to the content hashes that name the object files.

#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "error/result.hpp"
#include "files/files.hpp"
#include "json/codec.hpp"
#include "runtime/runtime.hpp"
#include "version/version_metadata.hpp"

namespace shared::version {

struct ObjectData {
    std::string hash;  // SHA-1 of the object, lower-case hexadecimal
    std::optional<std::uint64_t> size;  // announced bytes: read as the download's bound, never written

    static constexpr std::string_view json_name = "ObjectData";
    static constexpr auto json_fields() {
        return std::tuple{json::required("hash", &ObjectData::hash), json::hint("size", &ObjectData::size)};
    }
    bool operator==(const ObjectData&) const = default;
};

struct AssetsMetadata {
    std::unordered_map<std::string, ObjectData> objects;  // asset name to object

    static constexpr std::string_view json_name = "AssetsMetadata";
    static constexpr auto json_fields() { return std::tuple{json::required("objects", &AssetsMetadata::objects)}; }
    bool operator==(const AssetsMetadata&) const = default;

    static Result<AssetsMetadata> from_bytes(std::string_view bytes);

    // Downloads <assets_dir>/indexes/<id>.json unless it matches the published digest, then reads it.
    static Result<AssetsMetadata> read_or_download(const AssetIndex& index, const std::filesystem::path& assets_dir,
                                                   const runtime::TaskContext& context);
    // Reads <assets_dir>/indexes/<id>.json.
    static Result<AssetsMetadata> read_local(const std::filesystem::path& assets_dir, std::string_view id,
                                             const runtime::TaskContext& context);
    // One check per object: <base>/<first two hex digits>/<hash> to <assets_dir>/objects/<first two>/<hash>.
    // The hash always checks a download; an existing object is hashed only when `check_hashes` is
    // set, otherwise its presence is enough. `base` is used as given: an instance's own
    // resources base, or build_settings::resources_base_url(). A hash that is not 40 lower-case
    // hexadecimal digits is refused.
    Result<std::vector<files::CheckEntry>> get_check_entries(const std::filesystem::path& assets_dir, std::string_view base,
                                                             bool check_hashes) const;
};

}  // namespace shared::version
