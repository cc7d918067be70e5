#pragma once

// Reading and writing whole JSON documents as records (see codec.hpp for how records declare
// their fields). Reading errors carry the JSON reader's message and " at line L column C".

#include <memory>
#include <string>
#include <string_view>

#include "error/result.hpp"
#include "json/codec.hpp"

namespace shared::json {

struct ReadOptions {
    // Errors name the kind of an unexpected value but never quote a text of the document, so a
    // document that carries secrets (tokens, codes) cannot leak them into a message or a log.
    bool redact_values = false;
};

// Reads one document (one value, only space, tab, line feed or carriage return around it) into
// the value behind `root`. Strings must be valid UTF-8 ("invalid unicode code point").
Status read_document(std::string_view input, std::unique_ptr<ValueReader> root, ReadOptions options = {});

template <Codable T>
Result<T> read(std::string_view input, ReadOptions options = {}) {
    T value{};
    TRY(read_document(input, Codec<T>::reader(&value), options));
    return value;
}

template <Codable T>
std::string write(const T& value) {
    std::string out;
    Writer writer(out);
    Codec<T>::write(writer, value);
    return out;
}

// Two blanks per level, "key": value, no line break after the last brace.
template <Codable T>
std::string write_pretty(const T& value) {
    std::string out;
    Writer writer(out, Writer::Style::Pretty);
    Codec<T>::write(writer, value);
    return out;
}

}  // namespace shared::json
