#pragma once

#include <cstdlib>

namespace test_support {

// Whether an X server is named for the tests that open windows (scripts/test.sh starts one).
inline bool have_display() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

}  // namespace test_support
