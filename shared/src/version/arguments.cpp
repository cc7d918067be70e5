#include "version/arguments.hpp"

#include <cstdint>
#include <optional>

#include <fmt/format.h>

namespace shared::version {

namespace {

bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

struct CodePoint {
    std::optional<std::uint32_t> value;  // absent for a byte that does not start valid UTF-8
    std::size_t length;
};

CodePoint decode_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    std::uint32_t value = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else if (lead >= 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0x80) {
        return {std::nullopt, 1};
    }
    if (lead > 0xF4 || at + length > text.size()) return {std::nullopt, 1};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return {std::nullopt, 1};
        value = (value << 6) | (next & 0x3F);
    }
    // An overlong form is not UTF-8 either: it must not pass for a space.
    constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length]) return {std::nullopt, 1};
    return {value, length};
}

VariableArgument windows_only(ArgumentValue value) {
    const Rule windows{.action = "allow", .os = Os{.name = "windows", .arch = std::nullopt}, .features = std::nullopt};
    return VariableArgument{ComplexArgument{.value = std::move(value), .rules = {windows}}};
}

VariableArgument plain(std::string text) { return VariableArgument{std::move(text)}; }

}  // namespace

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
        const CodePoint c = decode_at(text, at);
        if (c.value && is_white_space(*c.value)) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.append(text.substr(at, c.length));
        }
        at += c.length;
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

Arguments Arguments::from_legacy(std::string_view minecraft_arguments) {
    Arguments arguments{.game = {}, .jvm = LEGACY_JVM_ARGS};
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
    return std::make_unique<BufferingReader<T>>(target, [enum_name](Driver& driver, BufferedValue&& value, T* out) {
        if (value.first().kind == Event::Kind::String) {
            out->content = value.first().text;
            return Step::done();
        }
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
