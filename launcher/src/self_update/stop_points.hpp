#pragma once

#include <string_view>

namespace launcher::self_update {

// Test builds: LAUNCHER_UPDATE_STOP_AT names a step of the self-update ("staged", "started",
// "confirmed" and "installed" in the updating launcher, "shown" in the new copy) after which the
// process kills itself (SIGKILL), as a crash at that moment would end it. A release build never
// stops.
void stop_if_asked(std::string_view step);

}  // namespace launcher::self_update
