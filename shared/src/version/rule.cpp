/*
 * Narrows a rule list to one rule, then to that rule's OS and feature conditions, and lets a
 * matching deny override the allows. Text is compared exactly, including case.
 */
#include "version/rule.hpp"

namespace shared::version {

namespace {

// The one feature that this launcher has switched on.
constexpr std::string_view kEnabledFeature = "has_custom_resolution";

bool os_matches(const Os& condition, std::string_view os, std::string_view arch) {
    if (condition.arch && *condition.arch != arch) return false;
    if (condition.name) {
        const std::string& name = *condition.name;
        // For "linux" and "arm64" the name "linux-arm64" has 5 + 1 + 5 characters. Checking the
        // length first keeps the index inside the string.
        const bool with_arch = name.size() == os.size() + 1 + arch.size() && name.starts_with(os) &&
                               name[os.size()] == '-' && name.ends_with(arch);
        if (name != os && !with_arch) return false;
    }
    return true;
}

bool features_match(const std::map<std::string, bool>& features) {
    for (const auto& [feature, required_state] : features) {
        // A feature other than the enabled one matches only when required to be false; an empty
        // map matches.
        if (required_state != (feature == kEnabledFeature)) return false;
    }
    return true;
}

bool rule_matches(const Rule& rule, std::string_view os, std::string_view arch) {
    if (rule.os && !os_matches(*rule.os, os, arch)) return false;
    return !rule.features || features_match(*rule.features);
}

}  // namespace

bool rules_apply(const std::vector<Rule>& rules, std::string_view os, std::string_view arch) {
    bool allowed = false;
    for (const Rule& rule : rules) {
        if (!rule_matches(rule, os, arch)) continue;
        // A matching deny decides the list wherever it stands.
        if (rule.action != "allow") return false;
        allowed = true;
    }
    return allowed;
}

std::string get_arch_os_name(std::string_view os, std::string_view arch) {
    std::string key(os);
    // "linux" gives "linux-arm64" on arm64 but plain "linux" on x86_64.
    if (arch == "arm32" || arch == "arm64") {
        key += '-';
        key += arch;
    }
    return key;
}

}  // namespace shared::version
