#pragma once

// Platform conditions of a version document: a library or a conditional argument counts only
// where its rule list holds.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/codec.hpp"

namespace shared::version {

// The operating-system condition of a rule; an absent field places no condition.
struct Os {
    std::optional<std::string> name;  // the OS name alone, or joined with an architecture by "-"
    std::optional<std::string> arch;

    static constexpr std::string_view json_name = "Os";
    static constexpr auto json_fields() {
        return std::tuple{json::optional("name", &Os::name), json::optional("arch", &Os::arch)};
    }
    bool operator==(const Os&) const = default;
};

struct Rule {
    std::string action;  // "allow" grants; any other text denies
    std::optional<Os> os;
    std::optional<std::map<std::string, bool>> features;  // feature name to its required state

    static constexpr std::string_view json_name = "Rule";
    static constexpr auto json_fields() {
        return std::tuple{json::required("action", &Rule::action), json::optional("os", &Rule::os),
                          json::optional("features", &Rule::features)};
    }
    bool operator==(const Rule&) const = default;
};

// Whether the list holds for the OS name and architecture: at least one rule matches and every
// matching rule allows. An empty list does not hold.
bool rules_apply(const std::vector<Rule>& rules, std::string_view os, std::string_view arch);

// The key under which a library's natives map names the classifier for this platform.
std::string get_arch_os_name(std::string_view os, std::string_view arch);

}  // namespace shared::version
