#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/result.hpp"

namespace shared::java {

// What the Java package service answered, as far as a download looks at it: whether it is an
// array, whether that is empty, and the "download_url" text of its first element with the archive's
// "size" when that element gives one.
struct PackageList {
    bool is_array = false;
    bool empty = true;
    std::optional<std::string> first_download_url;  // absent when not a text or not an object
    std::optional<std::uint64_t> first_size;        // read only when an unsigned integer, as a bound
};

// Reads one JSON document (any value) as a package list; fails only on malformed JSON.
Result<PackageList> read_package_list(std::string_view json);

}  // namespace shared::java
