#pragma once

// How much of a response body may be held in memory. Every reply read into memory has a limit by
// its kind, far above any genuine reply of that kind, so that a broken or hostile service cannot
// grow the process without bound. Files fetched by the download engine stream to disk instead.

#include <cstdint>
#include <optional>
#include <string_view>

namespace shared::http {

struct BodyLimit {
    std::uint64_t bytes;
};

inline constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;

// Replies of the sign-in services: tokens, codes, profiles.
inline constexpr BodyLimit kSignInReplyLimit{kMebibyte};
// Short texts: published digests and the update's version file.
inline constexpr BodyLimit kShortTextLimit{kMebibyte};
// Documents and catalogues: manifests, version documents, extra metadata, asset indexes, the
// loader catalogues and the Java package list.
inline constexpr BodyLimit kDocumentLimit{64 * kMebibyte};
// A loader installer, held until its published digest has been checked.
inline constexpr BodyLimit kInstallerLimit{128 * kMebibyte};
// A file of the download engine whose size no document gives: a library named only by its
// coordinates, the authentication agent, an instance's own files. It streams to disk, and its
// partial file stays within this.
inline constexpr BodyLimit kFileLimit{1024 * kMebibyte};

// A download's limit: the size its document declares, else the limit of its kind.
constexpr BodyLimit declared_or(std::optional<std::uint64_t> size, BodyLimit kind) { return size ? BodyLimit{*size} : kind; }

enum class BodyLimitError { TooLarge };

constexpr std::string_view error_message(BodyLimitError error) {
    switch (error) {
        case BodyLimitError::TooLarge: return "Response body is larger than its limit";
    }
    return "";
}

}  // namespace shared::http
