#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shared::json {

// Writes JSON text: compact (no white space at all) or pretty (two blanks per level, "key": value,
// empty containers as {} and []). Strings escape only '"', '\' and U+0000 to U+001F.
class Writer {
public:
    enum class Style { Compact, Pretty };

    explicit Writer(std::string& out, Style style = Style::Compact) : out_(out), style_(style) {}

    void begin_object();
    void end_object();
    void key(std::string_view name);
    void begin_array();
    void end_array();

    void null();
    void boolean(bool value);
    void string(std::string_view value);
    void unsigned_integer(std::uint64_t value);
    void signed_integer(std::int64_t value);

private:
    struct Level {
        bool object;
        std::size_t count;
    };
    void before_value();
    void newline_and_indent(std::size_t depth);

    std::string& out_;
    Style style_;
    std::vector<Level> levels_;
    bool after_key_ = false;
};

// Appends `value` as a JSON string literal.
void append_escaped(std::string& out, std::string_view value);

}  // namespace shared::json
