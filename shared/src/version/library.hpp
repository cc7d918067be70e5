#pragma once

// The libraries of a version document and where their files come from and go.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "error/result.hpp"
#include "json/codec.hpp"
#include "version/rule.hpp"

namespace shared::version {

// One downloadable file: a library jar, a native archive or the client jar.
struct Download {
    std::string sha1;  // expected digest, 40 hexadecimal digits
    std::string url;
    std::optional<std::uint64_t> size;  // announced bytes: read as the download's bound, never written

    static constexpr std::string_view json_name = "Download";
    static constexpr auto json_fields() {
        return std::tuple{json::required("sha1", &Download::sha1), json::required("url", &Download::url),
                          json::hint("size", &Download::size)};
    }
    bool operator==(const Download&) const = default;
};

struct LibraryDownloads {
    std::optional<Download> artifact;                           // the library's own jar
    std::optional<std::map<std::string, Download>> classifiers;  // classified files, native archives among them

    static constexpr std::string_view json_name = "LibraryDownloads";
    static constexpr auto json_fields() {
        return std::tuple{json::optional("artifact", &LibraryDownloads::artifact),
                          json::optional("classifiers", &LibraryDownloads::classifiers)};
    }
    bool operator==(const LibraryDownloads&) const = default;
};

struct Library {
    std::string name;  // Maven coordinate group:artifact:version[:classifier]
    std::optional<LibraryDownloads> downloads;
    std::optional<std::vector<Rule>> rules;
    std::optional<std::string> url;   // repository base, used when `downloads` is absent
    std::optional<std::string> sha1;  // digest of the jar served from `url`
    std::optional<std::map<std::string, std::string>> natives;  // get_arch_os_name key to classifier key

    static constexpr std::string_view json_name = "Library";
    static constexpr auto json_fields() {
        return std::tuple{json::required("name", &Library::name),   json::optional("downloads", &Library::downloads),
                          json::optional("rules", &Library::rules), json::optional("url", &Library::url),
                          json::optional("sha1", &Library::sha1),   json::optional("natives", &Library::natives)};
    }
    bool operator==(const Library&) const = default;

    // The relative Maven path of a name: "org.lwjgl:lwjgl:3.1.2" gives
    // "org/lwjgl/lwjgl/3.1.2/lwjgl-3.1.2.jar". A name with fewer than three parts, or one whose
    // pieces are not single path components, is refused.
    static Result<std::string> get_path_from_name(std::string_view name);

    // The jar below `libraries_dir`, or nothing for a library that only carries classified files.
    Result<std::optional<std::filesystem::path>> get_library_path(const std::filesystem::path& libraries_dir) const;

    // The base address of the repository that serves the jar.
    std::string get_url() const;

    // Where the classified file of library `name` downloaded from `url` lies: the library's
    // Maven directory, then `classifier`, then the last segment of `url`.
    static Result<std::filesystem::path> get_native_path(std::string_view name, const std::filesystem::path& libraries_dir,
                                                         std::string_view classifier, std::string_view url);
};

}  // namespace shared::version
