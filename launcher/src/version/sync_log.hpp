#pragma once

#include "logs/logs.hpp"

namespace launcher::version {

// Every step of an instance's synchronisation logs under this one target.
inline constexpr shared::logs::Target kSyncLog{"launcher::version::sync"};

}  // namespace launcher::version
