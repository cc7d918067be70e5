#pragma once

// What writes of the launcher's own files leave when the launcher is killed in the middle of them,
// cleared at the next start.

#include "config/runtime_config.hpp"

namespace launcher::app {

// Removes, and logs, what interrupted writes left: the siblings of the atomic saves of
// "config.json" (data directory), "auth_data.json" and "local_instances.json" (launcher
// directory), and below "versions" and "versions_extra" those of each document's save and the
// "<document>.tmp" of its download. Only those names, and only regular files; call it only while
// holding the data directory's lock, so that no other launcher writes them meanwhile. Failures are
// logged and end nothing.
void clear_interrupted_writes(const config::Config& config);

}  // namespace launcher::app
