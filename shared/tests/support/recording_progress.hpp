#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "progress/progress_bar.hpp"

namespace test_support {

// A progress bar that writes down every call it gets, e.g. "set_length(3)", "inc(1)", "finish".
template <class Base = shared::progress::ProgressCounter>
class Recording : public Base {
public:
    void set_length(std::uint64_t length) override { add("set_length(" + std::to_string(length) + ")"); }
    void inc(std::uint64_t delta) override { add("inc(" + std::to_string(delta) + ")"); }
    void finish() override { add("finish"); }
    void set_unit(shared::progress::ProgressUnit unit) override { add("set_unit(" + unit.name + ")"); }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

protected:
    void add(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

using RecordingProgress = Recording<>;

// The same for a bar with messages: set_message(m) is written down as "message(<describe(m)>)".
template <class M>
class RecordingBar : public Recording<shared::progress::ProgressBar<M>> {
public:
    explicit RecordingBar(std::function<std::string(const M&)> describe) : describe_(std::move(describe)) {}
    void set_message(M message) override { this->add("message(" + describe_(message) + ")"); }

private:
    std::function<std::string(const M&)> describe_;
};

// The calls of a bar that counted `n` finished pieces of work: set_length(n), n times inc(1), and
// then `tail` (e.g. "finish").
inline std::vector<std::string> counted_calls(std::size_t n, std::vector<std::string> tail = {}) {
    std::vector<std::string> calls{"set_length(" + std::to_string(n) + ")"};
    calls.insert(calls.end(), n, "inc(1)");
    calls.insert(calls.end(), tail.begin(), tail.end());
    return calls;
}

}  // namespace test_support
