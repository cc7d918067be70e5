/*
 * Checks reading and writing JSON through small record types that declare their own fields, and
 * through an enum with a table of names. The reading tests compare whole messages, because the
 * wording and the line and column in them are what a user sees. Further tests cover long texts cut
 * to excerpts, documents whose texts must not appear in an error, and the different kinds of
 * field. The writing tests fix the exact output, compact and indented, and read one record back to
 * compare it with the original.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "json/json.hpp"
#include "utils/quote_debug.hpp"

namespace shared::json {
namespace {

// The three kinds of field differ in what may be left out. Without "name" the reading fails;
// "flag" may be missing or null, and both give an empty optional; a missing "enabled" keeps the
// initial value true, but a null there is an error.
struct Inner {
    std::string name;
    std::optional<bool> flag;
    bool enabled = true;

    static constexpr std::string_view json_name = "Inner";
    // The order of this tuple is the order in which the members are written, so moving an entry
    // changes the output.
    static constexpr auto json_fields() {
        return std::tuple{required("name", &Inner::name), optional("flag", &Inner::flag), defaulted("enabled", &Inner::enabled)};
    }
    bool operator==(const Inner&) const = default;
};

// Covers nesting and containers: a list of records, a map and a full-range unsigned number. Only
// "id" and "size" must be present. The name "Outer" shows up in errors, as in "expected struct
// Outer".
struct Outer {
    std::string id;
    std::vector<Inner> items;
    std::optional<std::string> note;
    std::map<std::string, std::uint64_t> counts;
    std::uint64_t size = 0;

    static constexpr std::string_view json_name = "Outer";
    static constexpr auto json_fields() {
        return std::tuple{required("id", &Outer::id), defaulted("items", &Outer::items), optional("note", &Outer::note),
                          defaulted("counts", &Outer::counts), required("size", &Outer::size)};
    }
    bool operator==(const Outer&) const = default;
};

// A record with a hint beside a field of its own.
struct Sized {
    std::string name;
    std::optional<std::uint64_t> size;

    static constexpr std::string_view json_name = "Sized";
    static constexpr auto json_fields() { return std::tuple{required("name", &Sized::name), hint("size", &Sized::size)}; }
    bool operator==(const Sized&) const = default;
};

enum class Colour { Red, Green, Blue };

}  // namespace

// The unnamed namespace is closed for this and opened again below, since a template can be
// specialised only in a namespace that encloses it, and the unnamed one does not enclose
// EnumNames.
template <>
struct EnumNames<Colour> {
    static constexpr std::string_view name = "Colour";
    // The order of the entries is also the order in which an "unknown variant" message lists the
    // names.
    static constexpr std::array values{std::pair{Colour::Red, std::string_view("red")}, std::pair{Colour::Green, std::string_view("green")},
                                       std::pair{Colour::Blue, std::string_view("blue")}};
};

namespace {

// A document that is wrongly accepted comes back as "<ok>", so the comparison fails with a
// readable text and error() is not called on a success.
std::string read_error(std::string_view input) {
    auto result = read<Outer>(input);
    return result.ok() ? std::string("<ok>") : result.error().message();
}

// The views point at string literals, which live as long as the program. A case that builds its
// text at run time needs std::string members, as in the excerpt test.
struct ErrorCase {
    std::string_view input;
    std::string_view message;
};

TEST(JsonRead, ErrorsNameTheFaultAndItsPosition) {
    // A wrong scalar is reported at its last character, a wrong array or object at its opening
    // bracket, a missing field at the closing brace of its record. In {"id":"a","id":"b"} the
    // second key ends at column 14, and that is where the duplicate is reported. A duplicate
    // counts even when the first value was null. A byte order mark is not skipped but is an error
    // at column 1.
    const ErrorCase cases[] = {
        {R"({"size":1})", "missing field `id` at line 1 column 10"},
        {"{\n  \"id\": \"a\"\n}", "missing field `size` at line 3 column 1"},
        {R"({"id":"a","id":"b","size":1})", "duplicate field `id` at line 1 column 14"},
        {R"({"note":null,"note":"x","id":"a","size":1})", "duplicate field `note` at line 1 column 19"},
        {R"({"id":5,"size":1})", "invalid type: integer `5`, expected a string at line 1 column 7"},
        {R"({"id":null,"size":1})", "invalid type: null, expected a string at line 1 column 10"},
        {R"({"id":"a","size":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 19"},
        {R"({"id":"a","size":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 20"},
        {R"({"id":"a","size":"7"})", "invalid type: string \"7\", expected u64 at line 1 column 20"},
        {R"({"id":"a","size":1,"items":null})", "invalid type: null, expected a sequence at line 1 column 31"},
        {R"({"id":"a","size":1,"items":[{"name":true}]})", "invalid type: boolean `true`, expected a string at line 1 column 40"},
        {R"({"id":"a","size":1,"items":[{}]})", "missing field `name` at line 1 column 30"},
        {R"({"id":"a","size":1,"items":[{"name":"x","enabled":null}]})", "invalid type: null, expected a boolean at line 1 column 54"},
        {R"({"id":"a","size":1,"counts":[]})", "invalid type: sequence, expected a map at line 1 column 29"},
        {R"(["id"])", "invalid type: sequence, expected struct Outer at line 1 column 1"},
        {R"({"id":"a","size":1} {})", "trailing characters at line 1 column 21"},
        {"{\"id\":\"a\",\"size\":1}\n\nx", "trailing characters at line 3 column 1"},
        {"\xEF\xBB\xBF{\"id\":\"a\",\"size\":1}", "expected value at line 1 column 1"},
        {"{\"id\":\"\xFF\",\"size\":1}", "invalid unicode code point at line 1 column 8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_error(c.input), c.message) << c.input;
    }
}

TEST(JsonRead, SyntaxErrorsKeepTheReadersWordingAndGainAPosition) {
    for (std::string_view input : {"", "{", R"({"id":})", "{\"id\":\"a\",\n\"size\":1,}", "nul"}) {
        const std::string message = read_error(input);
        EXPECT_NE(message, "<ok>") << input;
        EXPECT_NE(message.find(" at line "), std::string::npos) << message;
        // "json.exception" is the tag at the head of nlohmann/json's own messages; it must not
        // reach the user.
        EXPECT_EQ(message.find("json.exception"), std::string::npos) << message;
    }
}

// A text of the document goes into an error as a short excerpt, marked as cut, however long it is.
TEST(JsonRead, ErrorsQuoteLongTextsAsExcerpts) {
    const std::string text(1 << 20, 'x');
    // This is the part of the text that survives the cut. The marker after it gives the full
    // length, 1 << 20 or 1048576 bytes.
    const std::string kept(utils::kExcerptBytes, 'x');
    struct Case {
        std::string input;
        bool as_colour;
        std::string begins;
    };
    // For a string value the marker follows the closing quote, for an enum name it stands inside
    // the backticks. In the third case the string is never closed, so the excerpt comes from the
    // syntax error's "last read" part.
    const Case cases[] = {
        {R"({"id":"a","size":")" + text + R"("})", false, "invalid type: string \"" + kept + "\"... [cut, 1048576 bytes], expected u64 at"},
        {"\"" + text + "\"", true, "unknown variant `" + kept + "... [cut, 1048576 bytes]`, expected one of"},
        {R"({"id":")" + text, false, "syntax error while parsing value - invalid string: missing closing quote; last read:"},
    };
    for (const Case& c : cases) {
        const std::string message = c.as_colour ? read<Colour>(c.input).error().message() : read<Outer>(c.input).error().message();
        EXPECT_TRUE(message.starts_with(c.begins)) << message.substr(0, 400);
        EXPECT_NE(message.find("... [cut, "), std::string::npos) << message.substr(0, 400);
        // Less than two excerpts in total means that the long text cannot have been quoted in
        // full, nor twice as an excerpt.
        EXPECT_LT(message.size(), 2 * utils::kExcerptBytes);
    }
}

// Documents that carry secrets are read without quoting any of their texts in an error.
TEST(JsonRead, RedactedErrorsNeverQuoteTheDocument) {
    // The kind of the value, the expected type and the position remain, while the value goes:
    // "invalid type: string" without its text. The syntax error loses its "last read" part for the
    // same reason, as it would repeat the input.
    const ErrorCase cases[] = {
        {R"({"id":"a","size":"SECRET"})", "invalid type: string, expected u64 at line 1 column 25"},
        {R"({"id":"a","size":1,"items":["SECRET"]})", "invalid type: string, expected struct Inner at line 1 column 36"},
        {R"({"id":"SECRET)", "syntax error while parsing value - invalid string: missing closing quote at line 1 column 13"},
        {R"({"id":"a","size":1}SECRET)", "trailing characters at line 1 column 20"},
    };
    for (const auto& c : cases) {
        const auto result = read<Outer>(c.input, {.redact_values = true});
        ASSERT_FALSE(result.ok()) << c.input;
        EXPECT_EQ(result.error().message(), c.message);
    }
    // The accepted names still appear, since they come from the program's own table and not from
    // the document.
    EXPECT_EQ(read<Colour>(R"("SECRET")", {.redact_values = true}).error().message(),
              "unknown variant, expected one of `red`, `green`, `blue` at line 1 column 8");
}

TEST(JsonRead, RecordsFillRequiredOptionalAndDefaultedFields) {
    // One document covers the lenient side of reading: blanks around it, keys out of order, an
    // unknown key whose nested value is skipped whole, and the largest u64, 2^64 - 1. "note" is
    // absent and the first "flag" is null, and both end up empty.
    const auto outer = read<Outer>(
        " \t\r\n{\"size\":18446744073709551615,\"unknown\":{\"deep\":[1,{\"x\":null}]},\"id\":\"a\","
        "\"items\":[{\"name\":\"n\",\"flag\":null},{\"name\":\"m\",\"flag\":false,\"enabled\":false}],"
        "\"counts\":{\"k\":1,\"k\":2}}\n");
    ASSERT_TRUE(outer.ok()) << outer.error().message();
    EXPECT_EQ(outer->id, "a");
    EXPECT_EQ(outer->size, 18446744073709551615ULL);
    EXPECT_EQ(outer->note, std::nullopt);
    ASSERT_EQ(outer->items.size(), 2U);
    EXPECT_EQ(outer->items[0], (Inner{"n", std::nullopt, true}));
    EXPECT_EQ(outer->items[1], (Inner{"m", false, false}));
    EXPECT_EQ(outer->counts.at("k"), 2U);  // a name given twice keeps the later value
}

// A hint reads only from a value of its type; any other value is skipped as an unknown key would
// be, and the record is never written with it.
TEST(JsonRead, AHintFillsItsMemberOnlyWithAFittingValueAndIsNeverWritten) {
    // The first fitting value wins: "x" and then 7 gives 7, and so does 7 followed by 8. Unlike
    // the other kinds of field, a repeated hint is not an error. 18446744073709551616 is one past
    // the largest u64, so it does not fit and the member stays empty.
    const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
        {R"("size":12)", 12},
        {R"("size":0)", 0},
        {R"("size":18446744073709551615)", 18446744073709551615ULL},
        {R"("size":"12")", std::nullopt},
        {R"("size":-1)", std::nullopt},
        {R"("size":1.5)", std::nullopt},
        {R"("size":18446744073709551616)", std::nullopt},
        {R"("size":true)", std::nullopt},
        {R"("size":null)", std::nullopt},
        {R"("size":{"bytes":[12]})", std::nullopt},
        {R"("size":[12])", std::nullopt},
        {R"("size":"x","size":7)", 7},
        {R"("size":7,"size":8)", 7},
        {R"("size":7,"size":"x")", 7},
    };
    for (const auto& [member, size] : cases) {
        // Doubled braces are literal ones for fmt, so the first case becomes
        // {"size":12,"name":"n"}.
        const std::string input = fmt::format(R"({{{},"name":"n"}})", member);
        const auto sized = read<Sized>(input);
        ASSERT_TRUE(sized.ok()) << input << ": " << sized.error().message();
        EXPECT_EQ(*sized, (Sized{"n", size})) << input;
        // The output is the same for every case, whether or not the hint was filled.
        EXPECT_EQ(write(*sized), R"({"name":"n"})") << input;
    }
    // A value skipped there leaves the reading where it was: later errors keep their place.
    EXPECT_EQ(read<Sized>(R"({"size":[{"a":1}],"name":5})").error().message(),
              "invalid type: integer `5`, expected a string at line 1 column 26");
}

TEST(JsonRead, OrderedMapsKeepTheDocumentsOrder) {
    const auto map = read<OrderedMap<std::uint64_t>>(R"({"z":1,"a":2,"z":3})");
    ASSERT_TRUE(map.ok()) << map.error().message();
    const std::vector<std::pair<std::string, std::uint64_t>> entries(map->begin(), map->end());
    // The repeated "z" takes the later value 3 but keeps the place of its first appearance. A
    // std::map would put "a" first.
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::uint64_t>>{{"z", 3}, {"a", 2}}));
    EXPECT_EQ(write(*map), R"({"z":3,"a":2})");
}

TEST(JsonWrite, CompactInDeclarationOrderWithNullsAndEscapes) {
    Outer outer{.id = "q\"\\\b\t\n\f\r\x01\x1f/é\x7f", .items = {{"n", std::nullopt, true}}, .note = std::nullopt, .counts = {}, .size = 3};
    EXPECT_EQ(write(outer),
              R"({"id":"q\"\\\b\t\n\f\r\u0001\u001f/é)"
              "\x7f"
              R"(","items":[{"name":"n","flag":null,"enabled":true}],"note":null,"counts":{},"size":3})");
    // The nulls written for "flag" and "note" have to read back as empty optionals, or the records
    // would differ.
    const auto again = read<Outer>(write(outer));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, outer);
}

TEST(JsonWrite, PrettyIndentsByTwoBlanks) {
    Outer outer{.id = "a", .items = {{"n", true, false}}, .note = "x", .counts = {{"k", 1}}, .size = 0};
    EXPECT_EQ(write_pretty(outer),
              "{\n"
              "  \"id\": \"a\",\n"
              "  \"items\": [\n"
              "    {\n"
              "      \"name\": \"n\",\n"
              "      \"flag\": true,\n"
              "      \"enabled\": false\n"
              "    }\n"
              "  ],\n"
              "  \"note\": \"x\",\n"
              "  \"counts\": {\n"
              "    \"k\": 1\n"
              "  },\n"
              "  \"size\": 0\n"
              "}");
    // Empty lists and maps stay on one line as [] and {} even in the indented form, and no line
    // break follows the last brace.
    Outer empty{};
    EXPECT_EQ(write_pretty(empty), "{\n  \"id\": \"\",\n  \"items\": [],\n  \"note\": null,\n  \"counts\": {},\n  \"size\": 0\n}");
}

TEST(JsonRead, SetsTakeArraysAndKeepARepeatedElementOnce) {
    using Names = std::set<std::string>;
    // A repeated element is dropped silently, unlike a repeated field of a record, which is an
    // error.
    EXPECT_EQ(read<Names>(R"(["b","a","b"])").value(), (Names{"a", "b"}));
    EXPECT_EQ(read<std::vector<Names>>(R"([[],["x"]])").value(), (std::vector<Names>{{}, {"x"}}));
    EXPECT_EQ(read<Names>(R"(["a",1])").error().message(), "invalid type: integer `1`, expected a string at line 1 column 6");
    EXPECT_EQ(read<Names>(R"({"a":1})").error().message(), "invalid type: map, expected a sequence at line 1 column 1");
    // The set is written in its sorted order, so the output does not depend on the order in which
    // the elements were given.
    EXPECT_EQ(write(Names{"b", "a"}), R"(["a","b"])");
}

TEST(JsonEnums, NamesAreComparedExactly) {
    EXPECT_EQ(read<Colour>(R"("green")").value(), Colour::Green);
    // Upper and lower case count, so "Green" is unknown. A null is reported as a wrong type
    // instead, with the enum's name from EnumNames in place of the list of variants.
    EXPECT_EQ(read<Colour>(R"("Green")").error().message(), "unknown variant `Green`, expected one of `red`, `green`, `blue` at line 1 column 7");
    EXPECT_EQ(read<Colour>("null").error().message(), "invalid type: null, expected enum Colour at line 1 column 4");
    EXPECT_EQ(write(Colour::Blue), R"("blue")");
}

}  // namespace
}  // namespace shared::json
