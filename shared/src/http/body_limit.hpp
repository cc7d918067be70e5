#pragma once

// How much of a response body may be held in memory, and how long it may take to arrive. Every
// reply read into memory has a limit by its kind, far above any genuine reply of that kind, so that
// a broken or hostile service cannot grow the process, or hold a screen, without bound. Files
// fetched by the download engine stream to disk instead, within a limit of the same kind.

#include <cstdint>
#include <optional>
#include <string_view>

namespace shared::http {

// How long a whole request for a reply of a kind may take (whole_request_limit in client.hpp gives
// the numbers). A file, an installer or the update archive has no such limit: a slow but working
// link must still finish it, and the low-speed floor alone ends a peer that trickles.
enum class ReplyTime { FloorOnly, Short, Document };

struct BodyLimit {
    std::uint64_t bytes;
    ReplyTime time = ReplyTime::FloorOnly;
    // The size a document declares for the body when it is past the kind's limit (declared_or):
    // such a body is refused at its head, whatever the response announces.
    std::optional<std::uint64_t> declared_past_limit = std::nullopt;
};

inline constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;

// Replies of the sign-in services: tokens, codes, profiles.
inline constexpr BodyLimit kSignInReplyLimit{kMebibyte, ReplyTime::Short};
// Short texts: published digests and the update's version file.
inline constexpr BodyLimit kShortTextLimit{kMebibyte, ReplyTime::Short};
// Documents and catalogues, each kind fitted to the real documents of its kind with ample room.
// Read into records, a document takes up to 50 times its size in memory while it is read (small
// records in a list: see bench/README.md), and several are read at once (the new-instance window's
// four catalogues beside the instance list and an instance's documents), so these limits keep the
// launcher's peak under 1 GiB whatever the services send.
// The instance list and the official game version list (the real one: 320 KB).
inline constexpr BodyLimit kManifestLimit{4 * kMebibyte, ReplyTime::Document};
// A version document or a loader's profile (real ones: 5 to 100 KB).
inline constexpr BodyLimit kVersionDocumentLimit{kMebibyte, ReplyTime::Document};
// An instance's extra metadata (a few KB; with every file of a large modpack listed, some 500 KB).
inline constexpr BodyLimit kExtraMetadataLimit{2 * kMebibyte, ReplyTime::Document};
// An asset index (real ones: 100 to 500 KB).
inline constexpr BodyLimit kAssetIndexLimit{8 * kMebibyte, ReplyTime::Document};
// A loader catalogue: the Forge version list and promotions, the NeoForge version list, the Fabric
// loader list of a game version (real ones: 20 KB to 1 MB).
inline constexpr BodyLimit kLoaderCatalogueLimit{4 * kMebibyte, ReplyTime::Document};
// The Java package service's list (its answer to a query for the latest package: 1 KB).
inline constexpr BodyLimit kPackageListLimit{kMebibyte, ReplyTime::Document};
// A loader installer, held until its published digest has been checked.
inline constexpr BodyLimit kInstallerLimit{128 * kMebibyte};
// A Java runtime's archive (real ones are 40 to 200 MiB), streamed to disk.
inline constexpr BodyLimit kRuntimeArchiveLimit{512 * kMebibyte};
// A file of the download engine: the limit of one whose size no document gives (a library named
// only by its coordinates, the authentication agent, an instance's own files), and the most any
// document may declare. It streams to disk, and its partial file stays within this.
inline constexpr BodyLimit kFileLimit{1024 * kMebibyte};

// A download's limit: the smaller of the size its document declares and the limit of its kind. A
// declared size never lifts the kind's limit: one past it makes the download fail at its head.
constexpr BodyLimit declared_or(std::optional<std::uint64_t> size, BodyLimit kind) {
    if (!size) return kind;
    if (*size > kind.bytes) return {.bytes = kind.bytes, .time = kind.time, .declared_past_limit = size};
    return {.bytes = *size, .time = kind.time};
}

enum class BodyLimitError { TooLarge };

constexpr std::string_view error_message(BodyLimitError error) {
    switch (error) {
        case BodyLimitError::TooLarge: return "Response body is larger than its limit";
    }
    return "";
}

}  // namespace shared::http
