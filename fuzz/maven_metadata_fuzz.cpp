// Feeds arbitrary bytes to the reader of NeoForge's "maven-metadata.xml": it must return the list or
// an error, never crash, and a list it returns is never empty.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "loader_generator/neoforge_maven_metadata.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto metadata = shared::loader_generator::NeoforgeMavenMetadata::from_text(input);
    if (metadata.ok() && metadata->list().empty()) std::abort();
    return 0;
}
