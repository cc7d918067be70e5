/*
 * Turns a manifest entry into the list of documents it builds on, and reads whole manifests from
 * bytes or from a URL.
 */
#include "version/version_manifest.hpp"

#include "json/json.hpp"
#include "version/fetch_json.hpp"

namespace shared::version {

std::string VersionInfo::get_name() const { return name ? *name : id; }

MetadataInfo VersionInfo::get_parent_metadata_info() const {
    if (!inherits_from.empty()) return inherits_from.front();
    return MetadataInfo{.id = id, .url = url, .sha1 = sha1};
}

std::vector<MetadataInfo> VersionInfo::get_all_metadata_info() const {
    std::vector<MetadataInfo> chain = inherits_from;
    // The parents do not include the version itself, so it is added last: parents a and b of c
    // give a, b, c.
    chain.push_back(MetadataInfo{.id = id, .url = url, .sha1 = sha1});
    return chain;
}

Result<VersionManifest> VersionManifest::from_bytes(std::string_view bytes) { return json::read<VersionManifest>(bytes); }

Result<VersionManifest> VersionManifest::fetch(std::string url, const runtime::TaskContext& context) {
    return fetch_json<VersionManifest>(std::move(url), http::kManifestLimit, context.stop_token());
}

}  // namespace shared::version
