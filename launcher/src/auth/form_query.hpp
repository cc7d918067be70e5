#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace launcher::auth {

// The pairs of an "application/x-www-form-urlencoded" text, in order: split on "&" (empty pieces
// skipped), each piece split at its first "=" (none: an empty value), names and values
// percent-decoded with "+" read as a blank; decoded bytes that are not UTF-8 become U+FFFD.
std::vector<std::pair<std::string, std::string>> parse_form_query(std::string_view query);

}  // namespace launcher::auth
