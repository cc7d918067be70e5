#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "support/fake_opener.hpp"

namespace shared::platform {
namespace {

TEST(OpenUrl, HandsTheTargetToTheOpenerAsOneVerbatimArgument) {
    test_support::FakeOpener opener;
    const std::string target = "https://host/a b?x=1&y='2';$(touch pwned) \"q\"";
    ASSERT_TRUE(open_url(target).ok());
    ASSERT_TRUE(opener.wait_for_calls(1));
    EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{{target}}));
}

TEST(OpenUrl, AnOpenerThatFailsIsNotWaitedFor) {
    test_support::FakeOpener opener(/*exit_status=*/3);
    EXPECT_TRUE(open_url("https://host/").ok());
    EXPECT_TRUE(opener.wait_for_calls(1));
}

TEST(OpenUrl, NoOpenerOnThePathIsAFailure) {
    test_support::TempDir empty;
    test_support::ScopedEnv path("PATH", empty.path().string());
    EXPECT_FALSE(open_url("https://host/").ok());
}

}  // namespace
}  // namespace shared::platform
