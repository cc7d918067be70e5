#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "json/json.hpp"

namespace test_support {

// Reads `json` as T; a reading error fails the test and yields a default value.
template <class T>
T parse(std::string_view json) {
    auto value = shared::json::read<T>(json);
    if (!value.ok()) {
        ADD_FAILURE() << "reading " << json << " failed: " << value.error().message();
        return T{};
    }
    return std::move(value).value();
}

// The reading error's message, or "<ok>" when `json` reads.
template <class T>
std::string read_error(std::string_view json) {
    auto value = shared::json::read<T>(json);
    return value.ok() ? std::string("<ok>") : value.error().message();
}

}  // namespace test_support
