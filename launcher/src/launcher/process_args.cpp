#include "launcher/process_args.hpp"

#include <variant>

namespace launcher::launcher {

using shared::version::ArgumentValue;
using shared::version::VariableArgument;

std::string substitute_variables(std::string_view text, const LaunchVariables& variables) {
    std::string filled;
    filled.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        if (text.substr(position, 2) == "${") {
            const std::size_t close = text.find('}', position + 2);
            if (close != std::string_view::npos) {
                const auto value = variables.find(text.substr(position + 2, close - position - 2));
                if (value != variables.end()) {
                    filled += value->second;
                    position = close + 1;
                    continue;
                }
            }
        }
        // Not a known placeholder: one character moves on, so "${a${b}}" still fills "${b}".
        filled += text[position++];
    }
    return filled;
}

std::vector<std::string> process_args(const std::vector<VariableArgument>& templates, const LaunchVariables& variables,
                                      std::string_view os, std::string_view arch) {
    std::vector<std::string> arguments;
    const auto add = [&](const std::string& text) { arguments.push_back(substitute_variables(text, variables)); };
    for (const VariableArgument& entry : templates) {
        if (const auto* plain = std::get_if<VariableArgument::Plain>(&entry.content)) {
            add(*plain);
            continue;
        }
        const auto& conditional = std::get<VariableArgument::Complex>(entry.content);
        if (!shared::version::rules_apply(conditional.rules, os, arch)) continue;
        if (const auto* single = std::get_if<ArgumentValue::Single>(&conditional.value.content)) {
            add(*single);
        } else {
            for (const std::string& text : std::get<ArgumentValue::List>(conditional.value.content)) add(text);
        }
    }
    return arguments;
}

}  // namespace launcher::launcher
