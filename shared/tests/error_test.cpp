/*
 * Checks how an Error carries messages, system codes, HTTP details and module enums through a
 * chain of links, and how Result hands an error upward through TRY. The small enum plays a
 * module's own error codes, with error_message supplying its text. The Error tests build a chain
 * and then query it, mostly from the outermost link.
 */
#include <gtest/gtest.h>

#include "error/result.hpp"

namespace shared {
namespace {

enum class SampleError { Broken, Lost };

std::string_view error_message(SampleError e) {
    switch (e) {
        case SampleError::Broken: return "It broke";
        case SampleError::Lost: return "It got lost";
    }
    return "";
}

TEST(Error, FullDescriptionJoinsTheChain) {
    // Context goes in front and causes behind, so the text reads context, message, cause, and the
    // innermost link's code still shows from outside.
    const Error error = Error("Failed to write config file").caused_by(Error::from_errno(ENOSPC)).context("Error saving");
    EXPECT_EQ(error.full_description(), "Error saving: Failed to write config file: No space left on device");
    EXPECT_EQ(error.system_code(), std::error_code(ENOSPC, std::generic_category()));
}

TEST(Error, FindsHttpAndElapsedBeneathContext) {
    const Error http = Error::http({.kind = HttpErrorKind::Status, .status = 523, .url = "http://x"}, "HTTP status server error (523)");
    const Error wrapped = http.context("Error fetching manifest").context("outer");
    ASSERT_NE(wrapped.find_http(), nullptr);
    EXPECT_EQ(wrapped.find_http()->status, 523);
    EXPECT_FALSE(wrapped.is_elapsed());
    EXPECT_TRUE(Error::elapsed().context("chunk").is_elapsed());
    EXPECT_EQ(Error("plain").find_http(), nullptr);
}

TEST(Error, OnlyTheErrorItselfCountsAsItsOwnHttpFailure) {
    const Error http = Error::http({.kind = HttpErrorKind::Status, .status = 401, .url = "http://x"}, "HTTP status client error (401)");
    ASSERT_NE(http.http(), nullptr);
    EXPECT_EQ(http.http()->status, 401);
    // A new outermost link hides the details from http(), which does not look further down, while
    // find_http() does.
    EXPECT_EQ(http.context("outer").http(), nullptr);
    EXPECT_NE(http.context("outer").find_http(), nullptr);
}

TEST(Error, AWrapperSpeakingWithItsCausesWordsIsPrintedOnce) {
    const Error carried = Error("error sending request").caused_by(Error("Connection refused"));
    // Without the folding of equal texts this would read "error sending request: error sending
    // request: Connection refused".
    const Error wrapper = Error(SampleError::Broken, carried.message()).caused_by(carried);
    EXPECT_EQ(wrapper.full_description(), "error sending request: Connection refused");
    EXPECT_TRUE(wrapper.is(SampleError::Broken));
}

TEST(Error, ModuleCodesTravelInsideTheChain) {
    const Error error = Error(SampleError::Lost).context("while syncing");
    EXPECT_TRUE(error.is(SampleError::Lost));
    EXPECT_FALSE(error.is(SampleError::Broken));
    EXPECT_EQ(error.full_description(), "while syncing: It got lost");
}

Result<int> parse_positive(int value) {
    if (value < 0) return SampleError::Broken;
    return value;
}

Result<int> doubled(int value) {
    // Returns the error from here at once, so the multiplication sees only good values: 4 gives 8,
    // -1 gives Broken.
    const int parsed = TRY(parse_positive(value));
    return parsed * 2;
}

TEST(Result, TryPropagatesErrorsAndYieldsValues) {
    EXPECT_EQ(doubled(4).value(), 8);
    const auto failed = doubled(-1);
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().is(SampleError::Broken));
}

}  // namespace
}  // namespace shared
