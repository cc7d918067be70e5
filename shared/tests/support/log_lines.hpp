#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "logs/logs.hpp"

namespace test_support {

// The messages one module (log target) wrote at `level` (at every level when Off), in order.
inline std::vector<std::string> log_lines(const shared::logs::LogCapture& log, std::string_view target,
                                          shared::logs::Level level = shared::logs::Level::Off) {
    std::vector<std::string> lines;
    for (const auto& record : log.records()) {
        if (record.target == target && (level == shared::logs::Level::Off || record.level == level)) lines.push_back(record.message);
    }
    return lines;
}

}  // namespace test_support
