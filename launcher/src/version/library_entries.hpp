#pragma once

// The check entries of an instance's libraries: each library's jar and its native archive for the
// platform, with the digest the version documents give or, for a jar on disk that has none, the
// digest its repository publishes beside it ("<jar URL>.sha1").

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.hpp"
#include "files/files.hpp"
#include "runtime/runtime.hpp"
#include "version/library.hpp"

namespace launcher::version {

// The native archive of a library: the classifier download that its "natives" names for the
// platform, and where it lies below the libraries directory.
struct NativeArchive {
    shared::version::Download download;
    std::filesystem::path path;
};

// The library's native archive for `natives_key` (get_arch_os_name of the platform), or nothing
// when "natives" names no classifier for the key or "downloads" has no such classifier. Fails when
// the name, classifier or URL cannot make a path below the libraries directory.
shared::Result<std::optional<NativeArchive>> get_native_archive(const shared::version::Library& library,
                                                                const std::filesystem::path& libraries_dir,
                                                                std::string_view natives_key);

// One entry per library jar (from the artifact, or from the repository and the Maven path when
// the library has no "downloads") and per native archive, in library order. A jar on disk without
// an expected digest takes the published one when the repository has it. An entry without a URL
// is dropped (logged). Fails with the first failed hash request, or when a library name does not
// make a Maven path.
shared::Result<std::vector<shared::files::CheckEntry>> get_libraries_entries(
    const std::filesystem::path& libraries_dir, const std::vector<shared::version::Library>& libraries,
    std::string_view natives_key, const shared::runtime::TaskContext& context);

// Fetches the published digests, target path -> hash URL, on one client with at most 20 requests
// in flight. The result maps each path to the body of its reply, unchanged. A 404 only logs a
// warning and leaves the path out; any other failure (no connection, another status, a body that
// is not UTF-8) ends the call at once with that error.
shared::Result<std::map<std::filesystem::path, std::string>> fetch_hashes(std::map<std::filesystem::path, std::string> hashes_to_fetch,
                                                                          const shared::runtime::TaskContext& context);

}  // namespace launcher::version
