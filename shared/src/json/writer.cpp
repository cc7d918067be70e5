/*
 * Builds JSON text directly in the caller's string, one call per token, with no tree in between.
 * Each value, key and container opening first passes through before_value, which works out commas
 * and line breaks from the stack of open containers. Callers must pair begin and end calls and
 * follow each key with one value; nothing here checks that.
 */
#include "json/writer.hpp"

#include <fmt/format.h>

namespace shared::json {

void append_escaped(std::string& out, std::string_view value) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : value) {
        // Plain char may be signed, so a UTF-8 byte such as 0xC3 would compare as negative and be
        // taken for a control character; the unsigned copy lets it pass through.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void Writer::newline_and_indent(std::size_t depth) {
    out_ += '\n';
    out_.append(depth * 2, ' ');
}

void Writer::before_value() {
    if (after_key_) {
        // This value belongs to the key just written, which already took the comma and the
        // indentation.
        after_key_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.count++ > 0) out_ += ',';
    if (style_ == Style::Pretty) newline_and_indent(levels_.size());
}

void Writer::begin_object() {
    before_value();
    out_ += '{';
    levels_.push_back({true, 0});
}

void Writer::end_object() {
    const Level level = levels_.back();
    levels_.pop_back();
    // The level is already popped, so the brace sits one step left of the members: at 2 blanks for
    // an object nested once, whose members are at 4.
    if (style_ == Style::Pretty && level.count > 0) newline_and_indent(levels_.size());
    out_ += '}';
}

void Writer::key(std::string_view name) {
    before_value();
    append_escaped(out_, name);
    out_ += style_ == Style::Pretty ? ": " : ":";
    after_key_ = true;
}

void Writer::begin_array() {
    before_value();
    out_ += '[';
    levels_.push_back({false, 0});
}

void Writer::end_array() {
    const Level level = levels_.back();
    levels_.pop_back();
    if (style_ == Style::Pretty && level.count > 0) newline_and_indent(levels_.size());
    out_ += ']';
}

void Writer::null() {
    before_value();
    out_ += "null";
}

void Writer::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void Writer::string(std::string_view value) {
    before_value();
    append_escaped(out_, value);
}

void Writer::unsigned_integer(std::uint64_t value) {
    before_value();
    out_ += fmt::format("{}", value);
}

void Writer::signed_integer(std::int64_t value) {
    before_value();
    out_ += fmt::format("{}", value);
}

}  // namespace shared::json
