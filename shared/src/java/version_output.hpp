#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shared::java {

// The version in what "java -version" wrote to standard error: on the first line holding two
// double quotes, the text from its first quote to its last. Nothing when no line has two.
// Invalid UTF-8 in it becomes U+FFFD.
std::optional<std::string> parse_java_version(std::string_view error_output);

}  // namespace shared::java
