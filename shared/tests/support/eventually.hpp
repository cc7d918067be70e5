#pragma once

#include <chrono>
#include <thread>

namespace test_support {

// Waits until `done()` holds, looking every millisecond. Gives up (false) after `limit`, so that a
// broken wake-up fails its test instead of hanging the suite; the limit is no measure of speed.
template <class Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace test_support
