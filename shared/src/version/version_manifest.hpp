#pragma once

// Lists of installable versions: the operator's instance manifest and the official version list.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "error/result.hpp"
#include "json/codec.hpp"
#include "runtime/runtime.hpp"

namespace shared::version {

// Locates one version document.
struct MetadataInfo {
    std::string id;
    std::string url;
    std::string sha1;

    static constexpr std::string_view json_name = "MetadataInfo";
    static constexpr auto json_fields() {
        return std::tuple{json::required("id", &MetadataInfo::id), json::required("url", &MetadataInfo::url),
                          json::required("sha1", &MetadataInfo::sha1)};
    }
    bool operator==(const MetadataInfo&) const = default;
};

// One manifest entry. Equal only when every field is, so any published change makes a stored
// entry outdated.
struct VersionInfo {
    std::string id;
    std::string url;
    std::string sha1;
    std::optional<std::string> name;
    std::vector<MetadataInfo> inherits_from;  // the documents this one builds on, root first
    std::optional<std::string> extra_metadata_url;
    std::optional<std::string> extra_metadata_sha1;

    static constexpr std::string_view json_name = "VersionInfo";
    static constexpr auto json_fields() {
        return std::tuple{json::required("id", &VersionInfo::id),
                          json::required("url", &VersionInfo::url),
                          json::required("sha1", &VersionInfo::sha1),
                          json::optional("name", &VersionInfo::name),
                          json::defaulted("inherits_from", &VersionInfo::inherits_from),
                          json::optional("extra_metadata_url", &VersionInfo::extra_metadata_url),
                          json::optional("extra_metadata_sha1", &VersionInfo::extra_metadata_sha1)};
    }
    bool operator==(const VersionInfo&) const = default;

    // The name the rest of the launcher knows the version by: `name`, else `id`.
    std::string get_name() const;
    // The root of the document chain: the first parent, else the version's own document.
    MetadataInfo get_parent_metadata_info() const;
    // Every document of the chain, root first and the version's own last.
    std::vector<MetadataInfo> get_all_metadata_info() const;
};

struct VersionManifest {
    std::vector<VersionInfo> versions;

    static constexpr std::string_view json_name = "VersionManifest";
    static constexpr auto json_fields() { return std::tuple{json::required("versions", &VersionManifest::versions)}; }
    bool operator==(const VersionManifest&) const = default;

    static Result<VersionManifest> from_bytes(std::string_view bytes);
    // The manifest at `url` (a new client without time limits; statuses 400 to 599 fail).
    static Result<VersionManifest> fetch(std::string url, const runtime::TaskContext& context);
};

}  // namespace shared::version
