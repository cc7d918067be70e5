/*
 * Collects progress reports from worker threads into one state, which the window copies out to
 * draw, and limits how often those reports wake it. Writers and the reader take the bar's mutex.
 * Repaints are requested while it is held, so the lock order is the bar first, then the context.
 */
#include "tasks/progress_bar.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace launcher::tasks {

namespace {
constexpr std::chrono::milliseconds kRepaintInterval{10};
}  // namespace

std::string progress_text(const ProgressBarState& state) {
    if (!state.unit) return fmt::format("{} / {}", state.position, state.length);
    const auto divisor = static_cast<float>(state.unit->divisor);
    // With a divisor of 1048576, position 5242880 is written as 5.00.
    return fmt::format("{:.2f} / {:.2f} {}", static_cast<float>(state.position) / divisor,
                       static_cast<float>(state.length) / divisor, state.unit->name);
}

float progress_fraction(const ProgressBarState& state) {
    if (state.length == 0) return 0.0F;
    // `inc` does not cap the position, so 12 of 10 is possible and is drawn as 1.
    return std::clamp(static_cast<float>(state.position) / static_cast<float>(state.length), 0.0F, 1.0F);
}

GuiProgressBar::GuiProgressBar(GuiContext context, Clock clock)
    : context_(std::move(context)), clock_(std::move(clock)), last_repaint_(clock_()) {}

void GuiProgressBar::set_message(LangMessage message) {
    std::lock_guard lock(mutex_);
    state_.message = std::move(message);
}

void GuiProgressBar::set_length(std::uint64_t length) {
    std::lock_guard lock(mutex_);
    state_.length = length;
    state_.position = 0;
    repaint_if_due();
}

void GuiProgressBar::inc(std::uint64_t delta) {
    std::lock_guard lock(mutex_);
    state_.position += delta;
    repaint_if_due();
}

void GuiProgressBar::finish() {
    std::lock_guard lock(mutex_);
    // Shows a last step that `inc` may have held back; the interval is not consulted.
    context_.request_repaint();
}

void GuiProgressBar::set_unit(ProgressUnit unit) {
    std::lock_guard lock(mutex_);
    state_.unit = std::move(unit);
}

ProgressBarState GuiProgressBar::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void GuiProgressBar::repaint_if_due() {
    const auto now = clock_();
    if (now <= last_repaint_) return;
    // The cast drops the fraction: 10.9 ms counts as 10 and is held back, 11 ms passes.
    if (std::chrono::duration_cast<std::chrono::milliseconds>(now - last_repaint_) <= kRepaintInterval) return;
    context_.request_repaint();
    last_repaint_ = now;
}

}  // namespace launcher::tasks
