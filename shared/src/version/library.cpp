/*
 * Derives file locations from library names of the form group:artifact:version[:classifier]. Both
 * the jar path and the native path go through parse_maven_name, which splits and checks the name,
 * and share the directory built by maven_dir. They differ in the file name: a jar is named after
 * the library's own parts, while a native file takes the last segment of its URL.
 */
#include "version/library.hpp"

#include <fmt/format.h>

#include <build_settings.hpp>

#include "paths/paths.hpp"
#include "utils/quote_debug.hpp"

namespace shared::version {

namespace {

// The fields are views into the parsed name, so that text must outlive this value.
struct MavenName {
    std::vector<std::string_view> group;  // one directory per dot-separated piece
    std::string_view artifact;
    std::string_view version;
    std::string_view classifier;  // empty when the name has none
};

// Keeps empty pieces: "a::b" gives "a", "" and "b", and an empty text gives one empty piece. The
// result therefore has at least one element.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

Error invalid_name(std::string_view name, Error cause) {
    return Error(fmt::format("Invalid library name {}", utils::quote_excerpt(name))).caused_by(std::move(cause));
}

// Every piece that becomes a directory or file name must be exactly one path component, so no
// name from a downloaded document reaches outside the libraries directory.
Result<MavenName> parse_maven_name(std::string_view name) {
    const auto parts = split(name, ':');
    if (parts.size() < 3) {
        return invalid_name(name, Error("a library name needs group, artifact and version separated by \":\""));
    }
    // Dots divide only the group, so a version such as "1.2" stays in one piece. "@jar" and what
    // follows it are cut from the version: "1.2@jar" becomes "1.2". When it is absent, find
    // returns npos and substr keeps everything. Parts after the fourth are ignored.
    MavenName maven{.group = split(parts[0], '.'),
                    .artifact = parts[1],
                    .version = parts[2].substr(0, parts[2].find("@jar")),
                    .classifier = parts.size() > 3 ? parts[3] : std::string_view()};
    std::vector<std::string_view> pieces = maven.group;
    pieces.insert(pieces.end(), {maven.artifact, maven.version});
    for (const std::string_view piece : pieces) {
        if (auto checked = paths::check_path_component(piece); !checked) return invalid_name(name, std::move(checked).error());
    }
    // The classifier only extends the file name, which already starts with the artifact.
    if (maven.classifier.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return invalid_name(name, Error(fmt::format("the classifier {} holds a \"/\" or a NUL byte", utils::quote_excerpt(maven.classifier))));
    }
    return maven;
}

// The result uses "/" and has no trailing one: group "org.demo", artifact "core" and version "1.2"
// give "org/demo/core/1.2".
std::string maven_dir(const MavenName& maven) {
    std::string dir;
    for (const std::string_view piece : maven.group) {
        dir += piece;
        dir += '/';
    }
    return fmt::format("{}{}/{}", dir, maven.artifact, maven.version);
}

}  // namespace

// "org.demo:core:1.2:linux" gives "org/demo/core/1.2/core-1.2-linux.jar"; without the classifier
// the file is "core-1.2.jar".
Result<std::string> Library::get_path_from_name(std::string_view name) {
    const MavenName maven = TRY(parse_maven_name(name));
    std::string file = fmt::format("{}-{}", maven.artifact, maven.version);
    if (!maven.classifier.empty()) file += fmt::format("-{}", maven.classifier);
    return fmt::format("{}/{}.jar", maven_dir(maven), file);
}

Result<std::optional<std::filesystem::path>> Library::get_library_path(const std::filesystem::path& libraries_dir) const {
    // A `downloads` entry without an artifact means there is no jar to locate, which is an empty
    // result and not an error. When `downloads` is absent altogether, the path still comes from
    // the name.
    if (downloads && !downloads->artifact) return std::optional<std::filesystem::path>();
    const std::string relative = TRY(get_path_from_name(name));
    return std::optional(libraries_dir / relative);
}

std::string Library::get_url() const { return url ? *url : std::string(build_settings::libraries_base_url()); }

Result<std::filesystem::path> Library::get_native_path(std::string_view name, const std::filesystem::path& libraries_dir,
                                                       std::string_view classifier, std::string_view url) {
    const MavenName maven = TRY(parse_maven_name(name));
    // Here the classifier becomes a directory of its own, so it must pass the full component
    // check, which is stricter than the test for a file name suffix in parse_maven_name.
    if (auto checked = paths::check_path_component(classifier); !checked) {
        return Error(fmt::format("Invalid classifier of library {}", utils::quote_excerpt(name))).caused_by(std::move(checked).error());
    }
    // Takes what follows the last "/", or the whole text if there is none: "a/b/c.jar" gives
    // "c.jar". It comes from the URL, so it is checked like the pieces of the name before it joins
    // the path.
    const auto slash = url.rfind('/');
    const std::string_view file_name = slash == std::string_view::npos ? url : url.substr(slash + 1);
    if (auto checked = paths::check_path_component(file_name); !checked) {
        return Error(fmt::format("Invalid native file name in {} of library {}", utils::quote_excerpt(url), utils::quote_excerpt(name)))
            .caused_by(std::move(checked).error());
    }
    return libraries_dir / maven_dir(maven) / classifier / file_name;
}

}  // namespace shared::version
