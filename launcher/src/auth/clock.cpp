/*
 * Supplies the real time source: a steady clock, unaffected by changes to the wall clock, and a
 * stoppable sleep, in one shared instance built on first use.
 */
#include "auth/clock.hpp"

#include "runtime/runtime.hpp"

namespace launcher::auth {

namespace {

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    bool sleep_for(std::chrono::milliseconds duration, const std::stop_token& token) const override {
        return shared::runtime::sleep_for(duration, token);
    }
};

}  // namespace

std::shared_ptr<const Clock> system_clock() {
    static const auto clock = std::make_shared<const SystemClock>();
    return clock;
}

}  // namespace launcher::auth
