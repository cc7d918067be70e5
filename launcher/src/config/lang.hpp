#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "json/codec.hpp"

namespace launcher::config {

// The interface language; every message renders in it.
enum class Lang { English, Russian };

}  // namespace launcher::config

// Stored in "config.json" as "English" or "Russian", compared exactly.
template <>
struct shared::json::EnumNames<launcher::config::Lang> {
    static constexpr std::string_view name = "Lang";
    static constexpr std::array values{
        std::pair{launcher::config::Lang::English, std::string_view("English")},
        std::pair{launcher::config::Lang::Russian, std::string_view("Russian")},
    };
};
