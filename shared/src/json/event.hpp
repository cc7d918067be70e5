#pragma once

#include <cstdint>
#include <string>

namespace shared::json {

// One event of the JSON reader's stream: a scalar, a key, or the start or end of a container.
struct Event {
    enum class Kind : std::uint8_t { Null, Bool, Int, Uint, Float, String, StartObject, Key, EndObject, StartArray, EndArray };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    double floating = 0;
    std::string text;  // String and Key

    bool starts_container() const { return kind == Kind::StartObject || kind == Kind::StartArray; }
    bool ends_container() const { return kind == Kind::EndObject || kind == Kind::EndArray; }
};

// How a reading error describes the value it did not expect: "string \"x\"", "integer `5`", "map", ...
std::string describe_unexpected(const Event& event);

}  // namespace shared::json
