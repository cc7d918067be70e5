#pragma once

#include <chrono>

#include "support/eventually.hpp"

namespace test_support {

// Frames drawn by `frame` until one is drawn wholly in the state `done` describes: `done` holds
// before that frame and still after it (false after the waiting time). Work on other threads
// (a sign-in's prompt, a task's result) can arrive while a frame is being built, after the part
// that shows it; a check of what the frame drew (a picture uploaded, a window shown) then sees a
// frame that never had the state. Holding before the frame rules that out, and holding after it
// keeps a state the frame itself changes from counting.
template <class Frame, class Done>
bool frames_until(Frame&& frame, Done&& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return eventually(
        [&] {
            const bool before = done();
            frame();
            return before && done();
        },
        limit);
}

}  // namespace test_support
