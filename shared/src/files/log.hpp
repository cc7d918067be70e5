/*
 * Defines the log target that the warning about mounted directories uses.
 */
#pragma once

#include "logs/logs.hpp"

namespace shared::files {

inline constexpr logs::Target kLog{"shared::files"};

}  // namespace shared::files
