#pragma once

#include "json/json.hpp"

namespace launcher::auth {

// The services' replies and the accounts file carry tokens and codes: reading errors name what was
// wrong, never the text found, so no token reaches an error message or the log.
inline constexpr shared::json::ReadOptions kTokenSafeReading{.redact_values = true};

}  // namespace launcher::auth
