#include "self_update/stop_points.hpp"

#include <signal.h>

#include <cstdio>

#include "build_settings.hpp"

namespace launcher::self_update {

void stop_if_asked(std::string_view step) {
    if (build_settings::update_stop_at() != step) return;
    std::fflush(nullptr);  // what the log holds so far stays
    ::raise(SIGKILL);
}

}  // namespace launcher::self_update
