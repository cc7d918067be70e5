/*
 * Drives the sliding window and the concurrency controller with a hand-moved clock, so that ageing
 * is exact and no test sleeps. Outcomes enter the window, whose success rate and mean time decide
 * whether five of them raise the concurrency; runs of five timeouts lower it and, at one, end in
 * an error. Driver turns short scripts into those outcomes, and the log lines confirm when a
 * verdict changed something. The last test covers which errors count as timeouts.
 */
#include <gtest/gtest.h>

#include "adaptive_download/concurrency_controller.hpp"
#include "adaptive_download/errors.hpp"
#include "logs/logs.hpp"

namespace shared::adaptive_download {
namespace {

using namespace std::chrono_literals;

// A clock that stands still until the test moves it.
struct ManualClock {
    // Starts well above zero, so a test can also step the clock back.
    Clock::time_point now{Clock::duration(1'000'000'000'000)};
    // The returned function holds a pointer to this clock: the clock must outlive it and stay
    // where it is.
    ClockSource source() {
        return [this] { return now; };
    }
};

TEST(SlidingWindow, KeepsRunningTotalsOfItsEntries) {
    ManualClock clock;
    SlidingWindow window(clock.source());
    auto stats = window.add_and_calculate(true, 100);
    EXPECT_EQ(stats.success_rate, 1.0);
    EXPECT_EQ(stats.mean_success_ms, 100.0);
    window.add_and_calculate(true, 300);
    // The timeout lowers the rate to 2/3 but stays out of the mean, which is (100 + 300) / 2 =
    // 200.
    stats = window.add_and_calculate(false, 0);
    EXPECT_DOUBLE_EQ(stats.success_rate, 2.0 / 3.0);
    EXPECT_EQ(stats.mean_success_ms, 200.0);
    EXPECT_EQ(window.total_count(), 3U);
    EXPECT_EQ(window.success_count(), 2U);
    EXPECT_TRUE(window.success_ms_sum() == 400);
}

TEST(SlidingWindow, OnlyTimeoutsGiveZeroRateAndMean) {
    ManualClock clock;
    SlidingWindow window(clock.source());
    window.add_and_calculate(false, 0);
    const auto stats = window.add_and_calculate(false, 0);
    EXPECT_EQ(stats.success_rate, 0.0);
    // With no successes there is nothing to divide by, and the mean is 0 instead of NaN.
    EXPECT_EQ(stats.mean_success_ms, 0.0);
}

TEST(SlidingWindow, EntriesOlderThanTwoSecondsLeave) {
    struct Case {
        Clock::duration age;
        std::uint64_t expected_count;
    };
    const Case cases[] = {
        {2s, 2},          // exactly two seconds old: stays
        {2s + 1ns, 1},    // older: dropped
        {-1s, 2},         // stamped after the reading: counts as 0 seconds old
    };
    for (const auto& c : cases) {
        ManualClock clock;
        SlidingWindow window(clock.source());
        // The ageing entry is a timeout, so the mean is 50 whether it stays or leaves; only the
        // count tells the cases apart.
        window.add_and_calculate(false, 0);
        clock.now += c.age;
        const auto stats = window.add_and_calculate(true, 50);
        EXPECT_EQ(window.total_count(), c.expected_count);
        EXPECT_EQ(stats.mean_success_ms, 50.0);
    }
}

TEST(SlidingWindow, AWindowLeftEmptyGivesFullRate) {
    // The clock moves on between stamping the new entry and looking at the window's front.
    Clock::time_point now{};
    int reads = 0;
    // Even reads return 0 s and odd ones 3 s. The entry is stamped at 0 s and then seen as 3 s
    // old, so it is dropped by the very call that added it. This relies on the stamp being the
    // first read.
    SlidingWindow window([&] { return now + (reads++ % 2 == 0 ? 0s : 3s); });
    const auto stats = window.add_and_calculate(false, 0);
    EXPECT_EQ(window.total_count(), 0U);
    // An empty window rates 1.0, unlike one holding only timeouts, which rates 0.
    EXPECT_EQ(stats.success_rate, 1.0);
    EXPECT_EQ(stats.mean_success_ms, 0.0);
}

// Feeds outcomes to a controller: "S" a success of `success_ms`, "T" a timeout, "+" moves the
// clock three seconds on (the window forgets everything). Returns the first failure.
class Driver {
public:
    Status feed(std::string_view script, ElapsedMs success_ms = 100) {
        for (const char step : script) {
            if (step == '+') clock_.now += 3s;
            if (step == 'S') controller_.record_success(success_ms);
            // TRY returns at the first failed timeout, so the rest of the script is not fed.
            if (step == 'T') TRY(controller_.record_timeout());
        }
        return {};
    }
    std::uint64_t concurrency() const { return controller_.concurrency(); }

private:
    // Must be declared before controller_, whose initializer takes its source from this clock.
    ManualClock clock_;
    ConcurrencyController controller_{clock_.source()};
};

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(ConcurrencyController, FiveQuickSuccessesRaiseByOne) {
    logs::LogCapture log;
    Driver driver;
    // Four successes give no verdict yet: the concurrency is still the initial 4 and nothing is
    // logged.
    ASSERT_TRUE(driver.feed("SSSS").ok());
    EXPECT_EQ(driver.concurrency(), 4U);
    EXPECT_TRUE(log.messages().empty());
    ASSERT_TRUE(driver.feed("S").ok());
    EXPECT_EQ(driver.concurrency(), 5U);
    EXPECT_EQ(log.messages(logs::Level::Debug), std::vector<std::string>{"New concurrency: 5"});
}

TEST(ConcurrencyController, RaisesOnlyAboveNinetyPercentAndBelowTwoSeconds) {
    struct Case {
        const char* name;
        std::string script;
        ElapsedMs success_ms;
        std::uint64_t expected;
    };
    // Both limits are strict. In the first case the verdict after five outcomes sees 4/5 = 0.8 and
    // the one after ten sees 9/10 = 0.9, so neither raises.
    const Case cases[] = {
        {"rate exactly 0.9 (nine successes, one timeout)", "TSSSSSSSSS", 100, 4},
        {"mean exactly 2000 ms", "SSSSS", 2000, 4},
        {"mean just below 2000 ms", "SSSSS", 1999, 5},
        {"an early timeout holds the first verdict back until it leaves the window", "TSSSS+SSSSS", 100, 5},
    };
    for (const auto& c : cases) {
        Driver driver;
        ASSERT_TRUE(driver.feed(c.script, c.success_ms).ok()) << c.name;
        EXPECT_EQ(driver.concurrency(), c.expected) << c.name;
    }
}

TEST(ConcurrencyController, StopsRisingAtFifty) {
    logs::LogCapture log;
    Driver driver;
    // Each group of five adds one, so 46 groups climb from 4 to 50.
    ASSERT_TRUE(driver.feed(repeat("SSSSS", 46)).ok());
    EXPECT_EQ(driver.concurrency(), 50U);
    const std::size_t lines = log.messages().size();
    ASSERT_TRUE(driver.feed("SSSSS").ok());
    EXPECT_EQ(driver.concurrency(), 50U);
    EXPECT_EQ(log.messages().size(), lines);
}

// Each cut is a quarter of the current level, rounded up: 50 loses 13 and gives 37, 37 loses 10
// and gives 27, and 2 loses 1. The clock stands still, so the 230 successes are still in the
// window at the first cut: a high success rate does not hold a timeout verdict back.
TEST(ConcurrencyController, TimeoutVerdictsCutByAQuarterRoundedUp) {
    Driver driver;
    ASSERT_TRUE(driver.feed(repeat("SSSSS", 46)).ok());
    std::vector<std::uint64_t> levels;
    while (driver.concurrency() > 1) {
        ASSERT_TRUE(driver.feed("TTTTT").ok());
        levels.push_back(driver.concurrency());
    }
    EXPECT_EQ(levels, (std::vector<std::uint64_t>{37, 27, 20, 15, 11, 8, 6, 4, 3, 2, 1}));
}

TEST(ConcurrencyController, GivesUpAtTheSecondTimeoutVerdictAtOne) {
    logs::LogCapture log;
    Driver driver;
    // Fifteen timeouts go from 4 to 1, the next five are the first verdict at one, and four more
    // decide nothing. The 25th completes the second verdict and fails.
    ASSERT_TRUE(driver.feed(repeat("T", 24)).ok());
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"New concurrency: 3", "New concurrency: 2", "New concurrency: 1",
                                                      "Timeouts at min concurrency: 1"}));
    const Status failed = driver.feed("T");
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().is(AdaptiveDownloadError::ConnectionTimeout));
    EXPECT_EQ(failed.error().message(), "Connection timed out");
}

TEST(ConcurrencyController, TheCountAtOneResetsOnlyOnTheWayDown) {
    const std::string to_one = repeat("T", 15);
    // A success verdict that does not raise the concurrency keeps the count.
    Driver kept;
    // Without a "+" the 20 timeouts remain in the window, so five successes make a rate of only
    // 5/25 = 0.2 and do not raise.
    ASSERT_TRUE(kept.feed(to_one + "TTTTT" + "SSSSS").ok());
    EXPECT_EQ(kept.concurrency(), 1U);
    EXPECT_FALSE(kept.feed("TTTTT").ok());

    // Up to 2 and down again resets it: one more timeout verdict is survived.
    Driver reset;
    // The "+" empties the window first, so the same five successes rate 1.0 and raise to 2.
    ASSERT_TRUE(reset.feed(to_one + "TTTTT" + "+SSSSS").ok());
    EXPECT_EQ(reset.concurrency(), 2U);
    ASSERT_TRUE(reset.feed("TTTTT").ok());
    EXPECT_EQ(reset.concurrency(), 1U);
    EXPECT_TRUE(reset.feed("TTTTT").ok());
    EXPECT_FALSE(reset.feed("TTTTT").ok());
}

TEST(IsTimeoutError, RecognisesClientTimeoutsDeadlinesAndEarlyCloses) {
    const Error client_timeout = Error::http({.kind = HttpErrorKind::Connect, .timeout = true, .status = {}, .url = "u"}, "timed out");
    // The added context must not hide the timeout flag of the error inside.
    EXPECT_TRUE(is_timeout_error(client_timeout.context("outer")));
    EXPECT_TRUE(is_timeout_error(Error::elapsed()));
    // Here the telling text is in the cause, not in the outer message. The shorter "connection
    // closed" below does not match.
    EXPECT_TRUE(is_timeout_error(Error("error reading body").caused_by(Error("connection closed before message completed"))));
    EXPECT_FALSE(is_timeout_error(Error::http({.kind = HttpErrorKind::Status, .timeout = false, .status = 404, .url = "u"}, "404")));
    EXPECT_FALSE(is_timeout_error(Error("connection closed")));
}

}  // namespace
}  // namespace shared::adaptive_download
