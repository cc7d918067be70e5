/*
 * Builds the envp array for a new child by filtering the current environment against the extra
 * entries and appending those.
 */
#include "process/environment.hpp"

#include <algorithm>
#include <string_view>

extern char** environ;

namespace shared::process {

std::vector<char*> environment_with(const std::vector<std::string>& extra) {
    // An entry without "=" counts as all name, since substr accepts npos; "LANG=C" gives "LANG",
    // so "LANGUAGE=en" is not taken for it.
    const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view name = name_of(*entry);
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& e) { return name_of(e) == name; });
        if (!replaced) environment.push_back(*entry);
    }
    for (const std::string& entry : extra) environment.push_back(const_cast<char*>(entry.c_str()));
    environment.push_back(nullptr);
    return environment;
}

}  // namespace shared::process
