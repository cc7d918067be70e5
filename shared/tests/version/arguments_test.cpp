/*
 * Checks how a version document yields its launch arguments, either from the structured
 * "arguments" member or by splitting the older "minecraftArguments" text. The tests add members to
 * a minimal document, parse it, and then look at get_arguments(), at the JSON written back, or at
 * the reading error. Parsing and get_arguments() fail separately: malformed members stop the
 * parse, whereas a document with neither form parses and fails only when its arguments are asked
 * for.
 */
#include <gtest/gtest.h>

#include "version/read_helpers.hpp"
#include "version/version_metadata.hpp"

namespace shared::version {
namespace {

using test_support::parse;
using test_support::read_error;

std::string document_with(std::string_view members) {
    return std::string(R"({"id":"1.12.2","libraries":[],"mainClass":"net.minecraft.client.main.Main")") + std::string(members) + "}";
}

// Works only for lists without conditional entries: std::get throws std::bad_variant_access on a
// ComplexArgument. Legacy game arguments qualify, since splitting text produces plain words.
std::vector<std::string> plain_texts(const std::vector<VariableArgument>& arguments) {
    std::vector<std::string> texts;
    for (const auto& argument : arguments) texts.push_back(std::get<VariableArgument::Plain>(argument.content));
    return texts;
}

using Words = std::vector<std::string>;

TEST(LegacyArguments, SplitAtUnicodeWhiteSpaceOnly) {
    // Runs of white space give no empty words, and quotes do not group: "quoted text" becomes two
    // words that keep their quote characters. The control characters U+001C to U+001F and the
    // zero-width space stay inside a word. In the last case C2 lacks its second byte and must not
    // swallow the space after it, while E0 80 A0, an overlong space, does not split.
    const std::pair<std::string_view, Words> cases[] = {
        {"--username ${auth_player_name} --version ${version_name}", {"--username", "${auth_player_name}", "--version", "${version_name}"}},
        {"", {}},
        {" \t\r\n ", {}},
        {"  a   b  ", {"a", "b"}},
        {"a\tb\r\nc\vd\fe", {"a", "b", "c", "d", "e"}},
        {"a\u00A0b\u3000c\u2028d\u2029e", {"a", "b", "c", "d", "e"}},
        {"a\u0085b\u1680c\u2000d\u200Ae\u202Ff\u205Fg", {"a", "b", "c", "d", "e", "f", "g"}},
        {"a\u001Cb\u001Dc\u001Ed\u001Fe", {"a\u001Cb\u001Dc\u001Ed\u001Fe"}},
        {"a\u200Bb c\u00A0", {"a\u200Bb", "c"}},
        {"\"quoted text\" --x=\"${y}\"", {"\"quoted", "text\"", "--x=\"${y}\""}},
        {"ünïcode €uro", {"ünïcode", "€uro"}},
        {"bad\xC2 \xE0\x80\xA0tail", {"bad\xC2", "\xE0\x80\xA0tail"}},  // broken or overlong bytes are never white space
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(split_at_white_space(text), words) << text;
}

TEST(GetArguments, CurrentFormWinsOverLegacyText) {
    // Presence decides, not content: two empty lists still win, so "--demo" is ignored.
    const auto both = parse<VersionMetadata>(document_with(R"(,"arguments":{"game":[],"jvm":[]},"minecraftArguments":"--demo")"));
    EXPECT_EQ(*both.get_arguments(), (Arguments{}));

    // A null "arguments" counts as absent and lets the legacy text through. That text carries no
    // JVM arguments, so the fixed list stands in for them.
    const auto legacy = parse<VersionMetadata>(document_with(R"(,"arguments":null,"minecraftArguments":"--a  ${b}\t--c")"));
    const auto arguments = legacy.get_arguments();
    ASSERT_TRUE(arguments.ok());
    EXPECT_EQ(plain_texts(arguments->game), (Words{"--a", "${b}", "--c"}));
    EXPECT_EQ(arguments->jvm, LEGACY_JVM_ARGS);

    // A blank legacy text is still present, so this is no error: there are no game arguments, but
    // the full JVM list of two conditional and five plain entries.
    const auto blank = parse<VersionMetadata>(document_with(R"(,"minecraftArguments":" \u3000 ")"));
    EXPECT_TRUE(blank.get_arguments()->game.empty());
    EXPECT_EQ(blank.get_arguments()->jvm.size(), 7U);
}

TEST(GetArguments, NeitherFormIsAnErrorAndTheDocumentStaysUsable) {
    const auto document = parse<VersionMetadata>(document_with(""));
    const auto arguments = document.get_arguments();
    ASSERT_FALSE(arguments.ok());
    // The error names the document's id, so a caller can tell which version lacks arguments.
    EXPECT_NE(arguments.error().message().find("1.12.2"), std::string::npos);
    EXPECT_EQ(document.main_class, "net.minecraft.client.main.Main");
    EXPECT_FALSE(document.get_arguments().ok());
}

TEST(LegacyJvmArgs, FixedListAndEveryCallerGetsItsOwnCopy) {
    // The exact text also pins the written form: value before rules, and absent "arch" and
    // "features" written as null.
    EXPECT_EQ(json::write(LEGACY_JVM_ARGS),
              R"([{"value":"-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump",)"
              R"("rules":[{"action":"allow","os":{"name":"windows","arch":null},"features":null}]},)"
              R"({"value":["-Dos.name=Windows 10","-Dos.version=10.0"],)"
              R"("rules":[{"action":"allow","os":{"name":"windows","arch":null},"features":null}]},)"
              R"("-Djava.library.path=${natives_directory}","-Dminecraft.launcher.brand=${launcher_name}",)"
              R"("-Dminecraft.launcher.version=${launcher_version}","-cp","${classpath}"])");
    // Only the first two entries are conditional; std::get<ComplexArgument> would throw from index
    // 2 on.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(rules_apply(std::get<ComplexArgument>(LEGACY_JVM_ARGS[i].content).rules, "osx", "x86_64"));
        EXPECT_TRUE(rules_apply(std::get<ComplexArgument>(LEGACY_JVM_ARGS[i].content).rules, "windows", "x86_64"));
    }

    const auto legacy = parse<VersionMetadata>(document_with(R"(,"minecraftArguments":"--demo")"));
    auto first = *legacy.get_arguments();
    const auto second = *legacy.get_arguments();
    // Both an added entry and a changed one must stay in this copy. If results shared storage, the
    // change would reach the fixed list and every later launch.
    first.jvm.push_back(VariableArgument{"-Xmx1G"});
    first.jvm[2].content = "changed";
    EXPECT_EQ(second.jvm, LEGACY_JVM_ARGS);
    EXPECT_EQ(legacy.get_arguments()->jvm, LEGACY_JVM_ARGS);
}

TEST(ArgumentsJson, ConditionalEntriesRoundTripWithValueFirst) {
    // The input deliberately puts "jvm" before "game" and "rules" before "value", and adds an
    // unknown "note". Writing restores the fixed order and drops the note.
    const auto document = parse<VersionMetadata>(document_with(R"(,"arguments":{"jvm":[
        {"rules":[{"action":"allow","os":{"name":"osx"}}],"value":["-XstartOnFirstThread"],"note":{"x":[1]}},
        {"value":"-Dsingle","rules":[]},
        "-cp"],
      "game":["--username","${auth_player_name}",{"rules":[{"action":"allow","features":{"is_demo_user":true}}],"value":"--demo"}]})"));
    ASSERT_TRUE(document.arguments);
    EXPECT_EQ(json::write(*document.arguments),
              R"({"game":["--username","${auth_player_name}",{"value":"--demo",)"
              R"("rules":[{"action":"allow","os":null,"features":{"is_demo_user":true}}]}],)"
              R"("jvm":[{"value":["-XstartOnFirstThread"],"rules":[{"action":"allow","os":{"name":"osx","arch":null},"features":null}]},)"
              R"({"value":"-Dsingle","rules":[]},"-cp"]})");
    // An empty rule list does not apply: an entry needs a rule that allows it, not merely the
    // absence of one that forbids it.
    const auto& empty_rules = std::get<ComplexArgument>(document.arguments->jvm[1].content);
    EXPECT_FALSE(rules_apply(empty_rules.rules, "osx", "x86_64"));
    EXPECT_EQ(parse<VersionMetadata>(document.to_json()), document);
}

TEST(ArgumentsJson, EntryErrorsBecomeTheUntaggedEnumMessage) {
    constexpr std::string_view kVariable = "data did not match any variant of untagged enum VariableArgument";
    // The objects fail on a wrong value type, a missing or repeated member, a non-string in the
    // list, a rule without "action", and null rules. The specific cause is lost, because a failed
    // variant is reported only as no match.
    const std::string_view entries[] = {
        "5",
        "true",
        "null",
        "[\"-cp\"]",
        R"({"value":5,"rules":[]})",
        R"({"value":"-x"})",
        R"({"rules":[]})",
        R"({"value":"-x","value":"-y","rules":[]})",
        R"({"value":["-x",1],"rules":[]})",
        R"({"value":"-x","rules":[{"os":{}}]})",
        R"({"value":"-x","rules":null})",
    };
    for (std::string_view entry : entries) {
        const std::string error = read_error<VersionMetadata>(document_with(R"(,"arguments":{"game":[)" + std::string(entry) + R"(],"jvm":[]})"));
        EXPECT_TRUE(error.starts_with(std::string(kVariable) + " at line 1 column ")) << entry << ": " << error;
    }
    EXPECT_EQ(read_error<ArgumentValue>("{}"), "data did not match any variant of untagged enum ArgumentValue at line 1 column 2");
}

// An entry is read whole before it is looked at; one far larger than any real entry fails instead
// of taking some 70 bytes of memory per byte of the document.
TEST(ArgumentsJson, AnEntryOfMoreThanItsLimitOfValuesFails) {
    // Builds one entry whose value is a list of empty lists, so entry_of(2) holds [[],[]]. Empty
    // lists are not strings, so the entry is invalid at any size above zero, and only the message
    // tells which check stopped it.
    const auto entry_of = [](std::size_t lists) {
        std::string values;
        for (std::size_t i = 0; i < lists; ++i) values += i == 0 ? "[]" : ",[]";
        return document_with(R"(,"arguments":{"jvm":[],"game":[{"rules":[],"value":[)" + values + "]}]}");
    };
    // The entry's own events (object, keys, its two lists) and two per empty list.
    EXPECT_EQ(read_error<VersionMetadata>(entry_of(1000)).substr(0, 44), "data did not match any variant of untagged e");
    // At two events per list this is twice the limit, so the size error must come before the
    // variant mismatch that 1000 lists, about 2000 events, still reach.
    const std::string error = read_error<VersionMetadata>(entry_of(json::kMaxBufferedEvents));
    EXPECT_TRUE(error.starts_with("value too large: more than 16384 values and keys in one variant at line 1 column ")) << error;
}

TEST(ArgumentsJson, RecordErrorsKeepTheirOwnMessages) {
    // Faults in the record around the entries are not folded into the variant message. With both
    // lists missing, "game" is reported first. The trailing comma in the last case sits among the
    // entries, yet remains a syntax error.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"(,"arguments":{})", "missing field `game`"},
        {R"(,"arguments":{"jvm":[]})", "missing field `game`"},
        {R"(,"arguments":{"game":[]})", "missing field `jvm`"},
        {R"(,"arguments":{"game":null,"jvm":[]})", "invalid type: null, expected a sequence"},
        {R"(,"arguments":{"game":[],"jvm":{}})", "invalid type: map, expected a sequence"},
        {R"(,"arguments":{"game":[],"game":[],"jvm":[]})", "duplicate field `game`"},
        {R"(,"arguments":[])", "invalid type: sequence, expected struct Arguments"},
        {R"(,"arguments":{"game":["-x",],"jvm":[]})", "syntax error while parsing value - unexpected ']'"},
    };
    for (const auto& [members, message] : cases) {
        const std::string error = read_error<VersionMetadata>(document_with(members));
        EXPECT_TRUE(error.starts_with(message)) << members << ": " << error;
    }
}

}  // namespace
}  // namespace shared::version
