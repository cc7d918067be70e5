// Feeds arbitrary argument templates to the "${...}" substitution: without variables, or with each
// key standing for its own placeholder, a template comes back unchanged; it never crashes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "launcher/process_args.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (launcher::launcher::substitute_variables(text, {}) != text) std::abort();

    launcher::launcher::LaunchVariables itself;
    for (std::size_t open = text.find("${"); open != std::string_view::npos; open = text.find("${", open + 1)) {
        const std::size_t close = text.find('}', open + 2);
        if (close == std::string_view::npos) break;
        const std::string key(text.substr(open + 2, close - open - 2));
        itself.emplace(key, "${" + key + "}");
    }
    if (launcher::launcher::substitute_variables(text, itself) != text) std::abort();
    return 0;
}
