// Feeds arbitrary bytes to the reading of "java -version" output: a version it finds is valid UTF-8
// from one line, and it never crashes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "java/version_output.hpp"
#include "utils/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto version = shared::java::parse_java_version(input);
    if (!version) return 0;
    if (!shared::utils::is_valid_utf8(*version) || version->find('\n') != std::string::npos) std::abort();
    return 0;
}
