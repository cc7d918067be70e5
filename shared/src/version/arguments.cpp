/*
 * Turns argument templates into list entries and moves them to and from JSON. A legacy text is cut
 * into words by split_at_white_space, and from_legacy wraps those words as plain game entries
 * beside a copy of the fixed JVM list. The two codecs share one reader template and one writer
 * template, which works because both types keep a variant named `content` with text first and one
 * other form second.
 */
#include "version/arguments.hpp"

#include <fmt/format.h>

namespace shared::version {

namespace {

// The UTF-8 encodings of the characters with the Unicode White_Space property. UTF-8 is
// self-synchronising, so one of these can only match where a character starts.
constexpr std::string_view kWhiteSpace[] = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",       "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

// The length of the white-space character at the start of `text`, or 0.
std::size_t white_space_at(std::string_view text) {
    // No UTF-8 encoding of a character is a prefix of another, so at most one entry matches and
    // the table's order does not matter. The result counts bytes: 1 for a blank, 2 for U+00A0, 3
    // for U+3000.
    for (const std::string_view space : kWhiteSpace) {
        if (text.starts_with(space)) return space.size();
    }
    return 0;
}

VariableArgument windows_only(ArgumentValue value) {
    const Rule windows{.action = "allow", .os = Os{.name = "windows", .arch = std::nullopt}, .features = std::nullopt};
    return VariableArgument{ComplexArgument{.value = std::move(value), .rules = {windows}}};
}

VariableArgument plain(std::string text) { return VariableArgument{std::move(text)}; }

}  // namespace

// "-cp" and "${classpath}" must stay neighbours in this order, because the JVM takes the argument
// after -cp as the class path. The ${...} names are kept as templates here.
const std::vector<VariableArgument> LEGACY_JVM_ARGS{
    windows_only(ArgumentValue{"-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"}),
    windows_only(ArgumentValue{ArgumentValue::List{"-Dos.name=Windows 10", "-Dos.version=10.0"}}),
    plain("-Djava.library.path=${natives_directory}"),
    plain("-Dminecraft.launcher.brand=${launcher_name}"),
    plain("-Dminecraft.launcher.version=${launcher_version}"),
    plain("-cp"),
    plain("${classpath}"),
};

std::vector<std::string> split_at_white_space(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t space = white_space_at(text.substr(at)); space > 0) {
            // The word is empty at a leading blank and between adjacent ones, so nothing is pushed
            // there: "a", U+00A0, a blank and "b" give just "a" and "b".
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is gathered.
            word.clear();
            at += space;
        } else {
            word += text[at++];
        }
    }
    // Text that does not end in white space still has its last word pending.
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

Arguments Arguments::from_legacy(std::string_view minecraft_arguments) {
    Arguments arguments{.game = {}, .jvm = LEGACY_JVM_ARGS};
    // Quotes have no special meaning: "--name ${user}" becomes two entries. An empty text gives no
    // game entries but still the full JVM list.
    for (std::string& word : split_at_white_space(minecraft_arguments)) arguments.game.push_back(plain(std::move(word)));
    return arguments;
}

}  // namespace shared::version

namespace shared::json {

namespace {

using version::ArgumentValue;
using version::VariableArgument;

// Both untagged enumerations hold a text or one other alternative: a JSON string is the text;
// any other value must read whole as the other alternative, and why it did not is dropped.
template <class T>
std::unique_ptr<ValueReader> text_or_other_reader(T* target, std::string_view enum_name) {
    using Other = std::variant_alternative_t<1, decltype(T::content)>;
    // The returned reader keeps `enum_name` as a view, so callers must pass text that outlives it,
    // such as a literal.
    return std::make_unique<BufferingReader<T>>(target, [enum_name](Driver& driver, BufferedValue&& value, T* out) {
        if (value.first().kind == Event::Kind::String) {
            out->content = value.first().text;
            return Step::done();
        }
        // Reading into a local leaves `out` untouched when the value does not fit.
        Other other;
        if (try_read(value, &other, driver.offset())) {
            out->content = std::move(other);
            return Step::done();
        }
        return driver.fail(fmt::format("data did not match any variant of untagged enum {}", enum_name));
    });
}

template <class T>
void write_content(Writer& writer, const T& value) {
    // Writes the active alternative bare, with no tag, so the reader can tell the forms apart by
    // their JSON kind alone.
    std::visit([&](const auto& content) { Codec<std::remove_cvref_t<decltype(content)>>::write(writer, content); }, value.content);
}

}  // namespace

std::unique_ptr<ValueReader> Codec<ArgumentValue>::reader(ArgumentValue* target) {
    return text_or_other_reader(target, "ArgumentValue");
}
void Codec<ArgumentValue>::write(Writer& writer, const ArgumentValue& value) { write_content(writer, value); }

std::unique_ptr<ValueReader> Codec<VariableArgument>::reader(VariableArgument* target) {
    return text_or_other_reader(target, "VariableArgument");
}
void Codec<VariableArgument>::write(Writer& writer, const VariableArgument& value) { write_content(writer, value); }

}  // namespace shared::json
