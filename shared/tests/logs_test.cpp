/*
 * Checks how a filter text is turned into a log level for a target, and that a capture receives
 * records and groups their messages by level.
 */
#include <gtest/gtest.h>

#include "logs/logs.hpp"

namespace shared::logs {
namespace {

TEST(LogDirectives, TheMostSpecificPathDecides) {
    struct Case {
        std::string_view spec;
        std::string_view target;
        Level expected;
    };
    // The longest matching path wins whatever the order, so shared::files=warn beats shared=trace
    // for shared::files::hash. A bare level sets the default, which is otherwise Info, and a bare
    // path means Trace.
    const Case cases[] = {
        {"", "shared::adaptive_download", Level::Info},
        {"debug", "launcher::app", Level::Debug},
        {"shared::adaptive_download=debug", "shared::adaptive_download", Level::Debug},
        {"shared::adaptive_download=debug", "launcher::app", Level::Info},
        {"shared=trace,shared::files=warn", "shared::files", Level::Warn},
        {"shared=trace,shared::files=warn", "shared::files_extra", Level::Trace},  // a sibling, not below
        {"shared::files=warn,shared=trace", "shared::files::hash", Level::Warn},
        {"warn,launcher=debug", "launcher::utils", Level::Debug},
        {"warn,launcher=debug", "shared::paths", Level::Warn},
        {"launcher", "launcher::app", Level::Trace},
        {"OFF", "launcher::app", Level::Off},
        {"info,shared=loud", "shared::files", Level::Info},  // a malformed part is skipped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(level_for(parse_directives(c.spec), c.target), c.expected) << c.spec << " / " << c.target;
    }
    std::vector<std::string> warnings;
    // The two bad parts, shared=loud and a=b=c, give one warning each, while info is accepted.
    parse_directives("info,shared=loud,a=b=c", &warnings);
    EXPECT_EQ(warnings.size(), 2U);
}

TEST(LogCaptureTest, CollectsRecordsWhateverTheFilter) {
    constexpr Target kLog{"shared::adaptive_download"};
    // Debug lies below the default level, yet its record must arrive too.
    LogCapture capture;
    kLog.debug("New concurrency: {}", 5);
    kLog.warn("Timeouts at min concurrency: {}", 1);
    ASSERT_EQ(capture.records().size(), 2U);
    EXPECT_EQ(capture.records()[0].target, "shared::adaptive_download");
    EXPECT_EQ(capture.messages(Level::Debug), std::vector<std::string>{"New concurrency: 5"});
}

}  // namespace
}  // namespace shared::logs
