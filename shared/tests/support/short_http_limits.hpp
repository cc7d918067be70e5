#pragma once

// Short time limits for every request the code under test makes, so that a service that accepts
// and never answers, or trickles its reply below the floor, fails within a few seconds. A test
// build reads the HTTP client's limits from its environment, like the addresses of the outside
// services. The whole-request limits of replies read into memory keep their real length unless a
// test shortens them too (a held reply must not end on its own).

#include <list>
#include <map>
#include <string>

#include <build_settings.hpp>

#include "support/temp_dir.hpp"

namespace test_support {

// The settings, for the environment of a program the test starts.
inline std::map<std::string, std::string> short_http_limits() {
    return {{"LAUNCHER_HTTP_CONNECT_TIMEOUT_MS", "2000"},
            {"LAUNCHER_HTTP_LOW_SPEED_BYTES", "10"},
            {"LAUNCHER_HTTP_LOW_SPEED_TIME_MS", "2000"}};
}

// The same for the test's own process, while it lives; `changed` replaces or adds settings
// ("LAUNCHER_HTTP_SHORT_REPLY_LIMIT_MS", say).
class ShortHttpLimits {
public:
    explicit ShortHttpLimits(const std::map<std::string, std::string>& changed = {}) {
        std::map<std::string, std::string> limits = short_http_limits();
        for (const auto& [name, value] : changed) limits[name] = value;
        for (const auto& [name, value] : limits) settings_.emplace_back(name, value);
    }

    // Whether the build reads the limits from the environment at all.
    static constexpr bool available() { return LAUNCHER_SETTINGS_FROM_ENVIRONMENT != 0; }

private:
    std::list<ScopedEnv> settings_;
};

}  // namespace test_support
