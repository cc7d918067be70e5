#pragma once

#include <cstdint>
#include <string>

namespace shared::progress {

// Shown position and length are divided by `divisor` and followed by `name` ("MB", 1048576).
struct ProgressUnit {
    std::string name;
    std::uint64_t divisor = 1;
};

// The message-independent half of a progress bar: work that only counts (hashing, downloads)
// takes this, so it accepts a bar of any message type.
class ProgressCounter {
public:
    virtual ~ProgressCounter() = default;

    // Sets the total and moves the position back to 0.
    virtual void set_length(std::uint64_t length) = 0;
    virtual void inc(std::uint64_t delta) = 0;
    // The work has ended, successfully or not.
    virtual void finish() = 0;
    virtual void reset() { set_length(0); }
    virtual void set_unit(ProgressUnit unit) = 0;
};

// A progress bar with a message of type M shown above it. Shared between the work that reports
// and the window that shows it, so every operation may be called from any thread.
template <class M>
class ProgressBar : public ProgressCounter {
public:
    virtual void set_message(M message) = 0;
};

// The bar for work that shows no progress: every call does nothing.
template <class M>
class NoProgressBar final : public ProgressBar<M> {
public:
    void set_message(M) override {}
    void set_length(std::uint64_t) override {}
    void inc(std::uint64_t) override {}
    void finish() override {}
    void reset() override {}
    void set_unit(ProgressUnit) override {}
};

}  // namespace shared::progress
