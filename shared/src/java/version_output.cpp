#include "java/version_output.hpp"

#include "utils/utf8.hpp"

namespace shared::java {

std::optional<std::string> parse_java_version(std::string_view error_output) {
    // A scan, not a regular expression: a long line must not cost stack.
    while (!error_output.empty()) {
        const std::size_t end = error_output.find('\n');
        const std::string_view line = error_output.substr(0, end);
        const std::size_t first = line.find('"');
        const std::size_t last = line.rfind('"');
        if (first != std::string_view::npos && last != first) return utils::utf8_lossy(line.substr(first + 1, last - first - 1));
        if (end == std::string_view::npos) break;
        error_output.remove_prefix(end + 1);
    }
    return std::nullopt;
}

}  // namespace shared::java
