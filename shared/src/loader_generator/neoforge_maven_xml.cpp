// Reading NeoForge's "maven-metadata.xml", apart from its fetch: the reading needs nothing but the
// XML reader.
#include "loader_generator/neoforge_maven_metadata.hpp"

#include <fmt/format.h>
#include <pugixml.hpp>

namespace shared::loader_generator {

namespace {

// pugixml reports an absent child as an empty node; turning that into an error here names the
// level that is missing.
Result<pugi::xml_node> required_child(const pugi::xml_node& parent, const char* name) {
    pugi::xml_node child = parent.child(name);
    if (!child) return Error(fmt::format("missing field `{}`", name));
    return child;
}

}  // namespace

Result<NeoforgeMavenMetadata> NeoforgeMavenMetadata::from_text(std::string_view xml) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) return Error(fmt::format("{} at offset {}", parsed.description(), parsed.offset));

    // The root element's own name is not checked. A document without a root yields an empty node,
    // which fails here as well.
    const pugi::xml_node versioning = TRY(required_child(document.document_element(), "versioning"));
    const pugi::xml_node versions = TRY(required_child(versioning, "versions"));
    NeoforgeMavenMetadata metadata;
    for (const pugi::xml_node version : versions.children("version")) {
        // An element without text gives "", so it still adds an entry.
        metadata.versioning.versions.version.emplace_back(version.text().get());
    }
    // No entries count as a missing field, so a list read here holds at least one.
    if (metadata.list().empty()) return Error("missing field `version`");
    return metadata;
}

}  // namespace shared::loader_generator
