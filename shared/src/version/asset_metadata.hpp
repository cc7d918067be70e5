#pragma once

// The asset index: asset names to the content hashes that name the object files.

#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "error/result.hpp"
#include "json/codec.hpp"

namespace shared::version {

struct ObjectData {
    std::string hash;  // SHA-1 of the object, lower-case hexadecimal

    static constexpr std::string_view json_name = "ObjectData";
    static constexpr auto json_fields() { return std::tuple{json::required("hash", &ObjectData::hash)}; }
    bool operator==(const ObjectData&) const = default;
};

struct AssetsMetadata {
    std::unordered_map<std::string, ObjectData> objects;  // asset name to object

    static constexpr std::string_view json_name = "AssetsMetadata";
    static constexpr auto json_fields() { return std::tuple{json::required("objects", &AssetsMetadata::objects)}; }
    bool operator==(const AssetsMetadata&) const = default;

    static Result<AssetsMetadata> from_bytes(std::string_view bytes);
};

}  // namespace shared::version
