/*
 * Checks how lists of platform rules are decided and how a rule is read from and written to JSON.
 * The rows hold JSON text and pass it through `parse` or `read_error`, so the reader is exercised
 * along with `rules_apply`. A list that cannot be read fails the test and is then judged as an
 * empty list. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "version/read_helpers.hpp"
#include "version/rule.hpp"

namespace shared::version {
namespace {

using test_support::parse;
using test_support::read_error;

// The views point at string literals, so a row owns no text and stays valid for the whole test.
struct RulesCase {
    std::string_view rules;
    std::string_view os;
    std::string_view arch;
    bool holds;
};

// A rule counts only when its `os` and `features` conditions match, and with no counting rule the
// answer is false. A counting rule whose action is not exactly `allow` refuses, so `allow`
// followed by `ALLOW` gives false. An `os` name may be the plain name or name, hyphen and
// architecture: `osx-x86_64` matches osx on x86_64. Features compare with fixed values:
// `has_custom_resolution` is true, `is_demo_user` and `is_quick_play_realms` are false.
TEST(RulesApply, MatchingRulesDecideAndAnyMatchingDenyWins) {
    // The same two rules in both orders. Osx must be refused and linux allowed either way, which
    // rules out letting the last matching rule decide.
    constexpr std::string_view kAllowThenDenyOsx = R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])";
    constexpr std::string_view kDenyOsxThenAllow = R"([{"action":"disallow","os":{"name":"osx"}},{"action":"allow"}])";
    const RulesCase cases[] = {
        {"[]", "osx", "x86_64", false},
        {R"([{"action":"allow","os":{"name":"windows"}},{"action":"disallow","os":{"name":"linux"}}])", "osx", "x86_64", false},
        {R"([{"action":"allow"}])", "osx", "x86_64", true},
        {R"([{"action":"allow"}])", "windows", "arm64", true},
        {kAllowThenDenyOsx, "osx", "x86_64", false},
        {kAllowThenDenyOsx, "linux", "x86_64", true},
        {kDenyOsxThenAllow, "osx", "x86_64", false},
        {kDenyOsxThenAllow, "linux", "x86_64", true},
        {R"([{"action":"Allow"}])", "osx", "x86_64", false},
        {R"([{"action":"allow"},{"action":"ALLOW"}])", "osx", "x86_64", false},
        {R"([{"action":"allow","os":{"name":"osx","arch":"arm64"}}])", "osx", "x86_64", false},
        {R"([{"action":"allow","os":{"name":"osx","arch":"arm64"}}])", "osx", "arm64", true},
        {R"([{"action":"allow","os":{"arch":"X86_64"}}])", "osx", "x86_64", false},
        {R"([{"action":"allow","os":{"name":"osx-x86_64"}}])", "osx", "x86_64", true},
        {R"([{"action":"allow","os":{"name":"osx-arm64"}}])", "osx", "x86_64", false},
        {R"([{"action":"allow","os":{"name":"osx-"}}])", "osx", "", true},
        {R"([{"action":"allow","os":{"name":"OSX"}}])", "osx", "x86_64", false},
        {R"([{"action":"allow","os":{}}])", "osx", "x86_64", true},
        {R"([{"action":"allow","os":{"name":null,"arch":null}}])", "osx", "x86_64", true},
        {R"([{"action":"allow","features":{}}])", "osx", "x86_64", true},
        {R"([{"action":"allow","features":{"has_custom_resolution":true}}])", "osx", "x86_64", true},
        {R"([{"action":"allow","features":{"has_custom_resolution":false}}])", "osx", "x86_64", false},
        {R"([{"action":"allow","features":{"is_demo_user":true}}])", "osx", "x86_64", false},
        {R"([{"action":"allow","features":{"is_demo_user":false}}])", "osx", "x86_64", true},
        {R"([{"action":"allow","features":{"has_custom_resolution":true,"is_quick_play_realms":true}}])", "osx", "x86_64", false},
        {R"([{"action":"disallow","features":{"is_demo_user":true}},{"action":"allow"}])", "osx", "x86_64", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rules_apply(parse<std::vector<Rule>>(c.rules), c.os, c.arch), c.holds) << c.rules << " for " << c.os << "/" << c.arch;
    }
}

// The comparison is exact: `arm64` gives `osx-arm64`, while `ARM64` and `aarch64` leave plain
// `osx`.
TEST(ArchOsName, SuffixOnlyForTheTwoArmArchitectures) {
    const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
        {"osx", "x86_64", "osx"},           {"osx", "arm64", "osx-arm64"}, {"linux", "arm32", "linux-arm32"},
        {"osx", "ARM64", "osx"},            {"windows", "x86", "windows"}, {"osx", "aarch64", "osx"},
    };
    for (const auto& [os, arch, key] : cases) EXPECT_EQ(get_arch_os_name(os, arch), key) << os << "/" << arch;
}

TEST(RuleJson, WritesEveryKeyInOrderWithNullForAbsent) {
    EXPECT_EQ(json::write(parse<Rule>(R"({"action":"allow"})")), R"({"action":"allow","os":null,"features":null})");
    // The input keys are shuffled, `extra` is skipped, and the repeated feature `a` keeps its last
    // value, false. Repeats are accepted in this map but not among a record's own fields.
    EXPECT_EQ(json::write(parse<Rule>(R"({"features":{"a":true,"a":false},"extra":[1],"os":{"arch":"x86","name":"osx"},"action":"x"})")),
              R"({"action":"x","os":{"name":"osx","arch":"x86"},"features":{"a":false}})");
}

// Columns count from one. A missing field is reported at the closing brace, a duplicate at the end
// of the repeated key (column 26 in the second row), a wrong scalar at its last character and a
// list at its opening bracket.
TEST(RuleJson, ReadingErrorsNameTheRecord) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"os":null})", "missing field `action` at line 1 column 11"},
        {R"({"action":"allow","action":"allow"})", "duplicate field `action` at line 1 column 26"},
        {R"({"action":"allow","os":{"name":"a","name":null}})", "duplicate field `name` at line 1 column 41"},
        {R"({"action":1})", "invalid type: integer `1`, expected a string at line 1 column 11"},
        {R"({"action":"allow","features":{"a":"true"}})", "invalid type: string \"true\", expected a boolean at line 1 column 40"},
        {R"({"action":"allow","features":[]})", "invalid type: sequence, expected a map at line 1 column 30"},
        {R"({"action":"allow","os":"osx"})", "invalid type: string \"osx\", expected struct Os at line 1 column 28"},
        {R"("allow")", "invalid type: string \"allow\", expected struct Rule at line 1 column 7"},
    };
    for (const auto& [input, message] : cases) EXPECT_EQ(read_error<Rule>(input), message) << input;
}

}  // namespace
}  // namespace shared::version
