/*
 * Gives the log lines of this namespace one shared target.
 */
#pragma once

#include "logs/logs.hpp"

namespace shared::adaptive_download {

inline constexpr logs::Target kLog{"shared::adaptive_download"};

}  // namespace shared::adaptive_download
