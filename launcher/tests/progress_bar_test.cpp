#include "tasks/progress_bar.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using launcher::tasks::GuiProgressBar;
using launcher::tasks::ProgressBarState;
using launcher::lang::LangMessage;
using shared::progress::ProgressUnit;
using Instant = std::chrono::steady_clock::time_point;

const ProgressUnit kMegabytes{"MB", 1048576};

TEST(ProgressText, FormsTextAndFillFromTheState) {
    struct Case {
        ProgressBarState state;
        std::string text;
        float fraction;
    };
    const std::vector<Case> cases{
        {{.position = 3, .length = 10}, "3 / 10", 0.3F},
        {{.unit = kMegabytes, .position = 5242880, .length = 10485760}, "5.00 / 10.00 MB", 0.5F},
        {{.unit = kMegabytes, .position = 0, .length = 1572864}, "0.00 / 1.50 MB", 0.0F},
        {{.position = 15, .length = 10}, "15 / 10", 1.0F},  // past the end: the text says so, the bar stays full
        {{.position = 0, .length = 0}, "0 / 0", 0.0F},      // nothing to do yet: an empty bar, never NaN
        {{.position = 4, .length = 0}, "4 / 0", 0.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(launcher::tasks::progress_text(c.state), c.text);
        const float fraction = launcher::tasks::progress_fraction(c.state);
        EXPECT_FALSE(std::isnan(fraction));
        EXPECT_FLOAT_EQ(fraction, c.fraction);
    }
}

// A bar on a context that counts repaint requests, with a clock the test moves by hand.
struct ThrottleTest : ::testing::Test {
    Instant now{};
    std::atomic<int> repaints = 0;
    GuiProgressBar bar{launcher::tasks::GuiContext([this] { ++repaints; }), [this] { return now; }};
};

TEST_F(ThrottleTest, RepaintsOnlyWhenMoreThanTenWholeMillisecondsPassed) {
    struct Step {
        std::chrono::microseconds at;  // since the bar was made
        bool repaint;
    };
    const std::vector<Step> steps{
        {2ms, false}, {10ms, false}, {10999us, false},  // 10 whole milliseconds are not more than 10
        {11ms, true},                                    // the first request is due
        {13ms, false},                                   // 2 ms after it
        {22ms, true},                                    // 11 ms after it
        {5ms, false},                                    // a clock reading before the last request
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.count());
        now = Instant{} + step.at;
        const int before = repaints;
        bar.inc(1);
        EXPECT_EQ(repaints - before, step.repaint ? 1 : 0);
    }
    now = Instant{} + 40ms;
    bar.set_length(100);
    EXPECT_EQ(repaints, 3);
}

TEST_F(ThrottleTest, FinishAlwaysRepaintsAndLeavesTheThrottleAlone) {
    now = Instant{} + 11ms;
    bar.inc(1);
    now = Instant{} + 13ms;
    bar.inc(1);
    EXPECT_EQ(repaints, 1);
    bar.finish();
    bar.finish();
    EXPECT_EQ(repaints, 3);
    // The throttle still counts from its own last request at 11 ms.
    now = Instant{} + 22ms;
    bar.inc(1);
    EXPECT_EQ(repaints, 4);
}

TEST_F(ThrottleTest, MessageAndUnitWaitForTheNextFrame) {
    now = Instant{} + 1h;
    bar.set_message(LangMessage::DownloadingFiles);
    bar.set_unit(kMegabytes);
    EXPECT_EQ(repaints, 0);
    const ProgressBarState state = bar.state();
    EXPECT_EQ(state.message, LangMessage(LangMessage::DownloadingFiles));
    ASSERT_TRUE(state.unit.has_value());
    EXPECT_EQ(state.unit->name, "MB");
    EXPECT_EQ(state.unit->divisor, 1048576U);
}

TEST_F(ThrottleTest, SetLengthAndResetStartOver) {
    bar.set_length(10);
    bar.inc(3);
    bar.inc(4);
    EXPECT_EQ(bar.state().position, 7U);
    bar.set_length(20);
    EXPECT_EQ(bar.state().position, 0U);
    EXPECT_EQ(bar.state().length, 20U);
    bar.inc(5);
    bar.reset();
    EXPECT_EQ(bar.state().position, 0U);
    EXPECT_EQ(bar.state().length, 0U);
}

TEST(GuiProgressBar, CountsEveryIncrementFromManyThreads) {
    GuiProgressBar bar{launcher::tasks::GuiContext()};
    bar.set_length(8000);
    std::vector<std::jthread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) bar.inc(1);
        });
    }
    workers.clear();
    EXPECT_EQ(bar.state().position, 8000U);
}

}  // namespace
