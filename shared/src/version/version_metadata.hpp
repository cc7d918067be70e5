#pragma once

// The game's version document: what starts a version, which files it needs and how its command
// line is formed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "error/result.hpp"
#include "files/files.hpp"
#include "json/codec.hpp"
#include "runtime/runtime.hpp"
#include "version/arguments.hpp"
#include "version/library.hpp"
#include "version/version_manifest.hpp"

namespace shared::version {

// Where the version's asset index document is found.
struct AssetIndex {
    std::string id;
    std::string sha1;
    std::string url;
    std::optional<std::uint64_t> size;  // announced bytes: read as the download's bound, never written

    static constexpr std::string_view json_name = "AssetIndex";
    static constexpr auto json_fields() {
        return std::tuple{json::required("id", &AssetIndex::id), json::required("sha1", &AssetIndex::sha1),
                          json::required("url", &AssetIndex::url), json::hint("size", &AssetIndex::size)};
    }
    bool operator==(const AssetIndex&) const = default;
};

struct Downloads {
    std::optional<Download> client;  // the client jar

    static constexpr std::string_view json_name = "Downloads";
    static constexpr auto json_fields() { return std::tuple{json::optional("client", &Downloads::client)}; }
    bool operator==(const Downloads&) const = default;
};

struct JavaVersion {
    std::uint64_t major_version = 0;

    static constexpr std::string_view json_name = "JavaVersion";
    static constexpr auto json_fields() { return std::tuple{json::required("majorVersion", &JavaVersion::major_version)}; }
    bool operator==(const JavaVersion&) const = default;
};

struct VersionMetadata {
    std::optional<Arguments> arguments;
    std::optional<AssetIndex> asset_index;
    std::optional<Downloads> downloads;
    std::string id;
    std::optional<JavaVersion> java_version;
    std::vector<Library> libraries;
    std::string main_class;
    std::optional<std::string> inherits_from;        // the parent version's id
    std::optional<std::string> minecraft_arguments;  // the legacy argument form

    static constexpr std::string_view json_name = "VersionMetadata";
    static constexpr auto json_fields() {
        return std::tuple{json::optional("arguments", &VersionMetadata::arguments),
                          json::optional("assetIndex", &VersionMetadata::asset_index),
                          json::optional("downloads", &VersionMetadata::downloads),
                          json::required("id", &VersionMetadata::id),
                          json::optional("javaVersion", &VersionMetadata::java_version),
                          json::required("libraries", &VersionMetadata::libraries),
                          json::required("mainClass", &VersionMetadata::main_class),
                          json::optional("inheritsFrom", &VersionMetadata::inherits_from),
                          json::optional("minecraftArguments", &VersionMetadata::minecraft_arguments)};
    }
    bool operator==(const VersionMetadata&) const = default;

    // A document file's content.
    static Result<VersionMetadata> from_text(std::string_view text);
    // An HTTP response body; strings that are not UTF-8 fail with "invalid unicode code point".
    static Result<VersionMetadata> from_bytes(std::string_view bytes);
    // The compact JSON text.
    std::string to_json() const;

    // The argument templates in the current form, whichever form the document uses.
    Result<Arguments> get_arguments() const;

    // The check of the document file <versions_dir>/<id>/<id>.json against the published
    // document; creates the file's directory.
    static Result<files::CheckEntry> get_check_entry(const MetadataInfo& info, const std::filesystem::path& versions_dir);
    // Reads the document file of `id`; creates its directory.
    static Result<VersionMetadata> read_local(std::string_view id, const std::filesystem::path& versions_dir,
                                              const runtime::TaskContext& context);
    // Downloads the document file unless it matches the published digest, then reads it.
    static Result<VersionMetadata> read_or_download(const MetadataInfo& info, const std::filesystem::path& versions_dir,
                                                    const runtime::TaskContext& context);
    // The document at `url`, read straight from the response body.
    static Result<VersionMetadata> fetch(std::string url, const runtime::TaskContext& context);
    // Writes the document to its file below `versions_dir`, replacing it atomically.
    Status save(const std::filesystem::path& versions_dir, const runtime::TaskContext& context) const;
};

}  // namespace shared::version
