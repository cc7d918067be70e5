#pragma once

// The argument templates of a version document: the current form with its conditional entries,
// and the legacy single-text form.

#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "json/codec.hpp"
#include "version/rule.hpp"

namespace shared::version {

// The value of a conditional entry: one template or several. In JSON a string or an array of strings.
struct ArgumentValue {
    using Single = std::string;
    using List = std::vector<std::string>;
    std::variant<Single, List> content;

    bool operator==(const ArgumentValue&) const = default;
};

// An entry that stands for its value wherever its rule list holds.
struct ComplexArgument {
    ArgumentValue value;
    std::vector<Rule> rules;  // an empty list never holds

    static constexpr std::string_view json_name = "ComplexArgument";
    static constexpr auto json_fields() {
        return std::tuple{json::required("value", &ComplexArgument::value), json::required("rules", &ComplexArgument::rules)};
    }
    bool operator==(const ComplexArgument&) const = default;
};

// One entry of an argument list: a plain template (a JSON string) or a conditional entry (an object).
struct VariableArgument {
    using Plain = std::string;
    using Complex = ComplexArgument;
    std::variant<Plain, Complex> content;

    bool operator==(const VariableArgument&) const = default;
};

struct Arguments {
    std::vector<VariableArgument> game;
    std::vector<VariableArgument> jvm;

    static constexpr std::string_view json_name = "Arguments";
    static constexpr auto json_fields() {
        return std::tuple{json::required("game", &Arguments::game), json::required("jvm", &Arguments::jvm)};
    }
    bool operator==(const Arguments&) const = default;

    // The current form of a legacy argument text: one plain game entry per white-space separated
    // word, and a copy of LEGACY_JVM_ARGS.
    static Arguments from_legacy(std::string_view minecraft_arguments);
};

// The JVM templates of documents that only have the legacy form. Never changes; users copy it.
extern const std::vector<VariableArgument> LEGACY_JVM_ARGS;

// Splits UTF-8 text at runs of Unicode white space (the White_Space property, not the C locale's
// set); no empty words.
std::vector<std::string> split_at_white_space(std::string_view text);

}  // namespace shared::version

namespace shared::json {

// Untagged: a string is the single form, otherwise an array of strings.
template <>
struct Codec<version::ArgumentValue> {
    static std::string expected() { return "untagged enum ArgumentValue"; }
    static std::unique_ptr<ValueReader> reader(version::ArgumentValue* target);
    static void write(Writer& writer, const version::ArgumentValue& value);
};

// Untagged: a string is a plain entry, otherwise a conditional one. Why a conditional entry
// failed is not reported; only that no alternative fits.
template <>
struct Codec<version::VariableArgument> {
    static std::string expected() { return "untagged enum VariableArgument"; }
    static std::unique_ptr<ValueReader> reader(version::VariableArgument* target);
    static void write(Writer& writer, const version::VariableArgument& value);
};

}  // namespace shared::json
