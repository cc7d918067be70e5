#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "tasks/gui_context.hpp"
#include "lang/lang_message.hpp"
#include "progress/progress_bar.hpp"

namespace launcher::tasks {

using lang::LangMessage;
using shared::progress::ProgressUnit;

// What one bar shows; the window draws it from a copy.
struct ProgressBarState {
    std::optional<ProgressUnit> unit;
    std::optional<LangMessage> message;
    std::uint64_t position = 0;
    std::uint64_t length = 0;
};

// The text on the bar: "3 / 10", or with a unit "5.00 / 10.00 MB".
std::string progress_text(const ProgressBarState& state);
// How full the bar is, from 0 to 1; an empty bar (length 0) is drawn empty.
float progress_fraction(const ProgressBarState& state);

// The window's progress bar. Tasks report to it from any thread through a shared handle; the
// window's thread draws it every frame. Reports can come very often, so `set_length` and `inc`
// ask for a repaint only when more than 10 whole milliseconds passed since the last such request;
// `finish` asks at once, and `set_message` and `set_unit` wait for the next frame.
class GuiProgressBar final : public shared::progress::ProgressBar<LangMessage> {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit GuiProgressBar(GuiContext context, Clock clock = [] { return std::chrono::steady_clock::now(); });

    void set_message(LangMessage message) override;
    void set_length(std::uint64_t length) override;
    void inc(std::uint64_t delta) override;
    void finish() override;
    void set_unit(ProgressUnit unit) override;

    ProgressBarState state() const;

private:
    // Called with the state lock held.
    void repaint_if_due();

    GuiContext context_;
    Clock clock_;
    mutable std::mutex mutex_;
    ProgressBarState state_;
    std::chrono::steady_clock::time_point last_repaint_;
};

}  // namespace launcher::tasks
