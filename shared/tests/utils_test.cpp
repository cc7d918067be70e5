/*
 * Table-driven checks of the text, URL and connection-error helpers in shared::utils. Each test
 * passes literal inputs through one function and compares the results, and the tests share no
 * state. UTF-8 rules recur across them: URL building turns a bad byte into the same U+FFFD bytes
 * as the lossy conversion, and trimming recognises white space by whole encoded characters.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "utils/connect_error.hpp"
#include "utils/utf8.hpp"
#include "utils/url.hpp"

namespace shared::utils {
namespace {

TEST(UrlFromRelPath, JoinsBaseAndPathWithOneSlash) {
    struct Case {
        std::string rel_path;
        std::string base;
        std::string expected;
    };
    const Case cases[] = {
        {"a\\b.jar", "http://host/files///", "http://host/files/a/b.jar"},
        {"", "http://host", "http://host/"},
        {"versions/1.20/1.20.json", "empty-url", "empty-url/versions/1.20/1.20.json"},
        {"/abs/x.jar", "http://host/", "http://host//abs/x.jar"},  // nothing removed from the start
        {"a b%20.jar", "http://host", "http://host/a b%20.jar"},    // nothing encoded
        {"bad\xff.jar", "http://host", "http://host/bad\xEF\xBF\xBD.jar"},
    };
    for (const auto& c : cases) EXPECT_EQ(url_from_rel_path(c.rel_path, c.base), c.expected) << c.rel_path;
}

TEST(Utf8Lossy, ReplacesEachMaximalBadSequenceOnce) {
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    // After E0 the second byte must be A0 to BF, so in E0 80 the lead is one bad sequence and 80
    // another. F0 9F 98 is a valid start cut short, hence one replacement for three bytes.
    const Case cases[] = {
        {"plain", "plain"},
        {"\xD0\x9F\xE2\x82\xAC\xF0\x9F\x98\x80", "\xD0\x9F\xE2\x82\xAC\xF0\x9F\x98\x80"},  // valid 2-, 3- and 4-byte
        {"a\xF0\x9F\x98", "a\xEF\xBF\xBD"},                         // truncated sequence: one replacement
        {"\xE0\x80x", "\xEF\xBF\xBD\xEF\xBF\xBDx"},                 // overlong lead: both bytes replaced
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},   // encoded surrogate
        {"\x80\xC0", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.input), c.expected);
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    const Case cases[] = {
        {" \t\r\n id \v\f", "id"},
        {"\xC2\xA0id\xE2\x80\xA8\xE3\x80\x80", "id"},  // no-break space, line separator, ideographic space
        {"a b", "a b"},
        {"\xE2\x80\x8B""id", "\xE2\x80\x8B""id"},  // zero-width space is not white space
        {" \xEF\xBF\xBD ", "\xEF\xBF\xBD"},
        {"  ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.input), c.expected) << c.input;
}

TEST(Utf8Valid, RefusesIllFormedSequences) {
    EXPECT_TRUE(is_valid_utf8("plain, Русский, ⚙, 😀"));
    // In order: a byte UTF-8 never uses, an overlong NUL, a surrogate, a three-byte character cut
    // after two, and a value above U+10FFFF.
    for (std::string_view bad : {"\xFF", "\xC0\x80", "\xED\xA0\x80", "\xE2\x82", "\xF4\x90\x80\x80"}) {
        EXPECT_FALSE(is_valid_utf8(bad)) << bad.size();
    }
}

TEST(IsConnectError, HttpErrorsAreJudgedByTheirKindAlone) {
    auto http = [](HttpErrorKind kind, std::optional<long> status = std::nullopt) {
        return Error::http({.kind = kind, .timeout = false, .status = status, .url = "http://x"}, "http error");
    };
    struct Case {
        const char* name;
        Error error;
        bool expected;
    };
    // With an HTTP error in the chain its kind and status decide, so the "connection closed" cause
    // under a Body error does not count. Among statuses here only 523 counts. Without one, a
    // refused connection counts even as a cause, while ECONNRESET does not.
    const Case cases[] = {
        {"status 523", http(HttpErrorKind::Status, 523), true},
        {"status 522", http(HttpErrorKind::Status, 522), false},
        {"status 503", http(HttpErrorKind::Status, 503), false},
        {"connect stage", http(HttpErrorKind::Connect), true},
        {"connect beneath context", http(HttpErrorKind::Connect).context("Error fetching manifest"), true},
        {"body mentioning a closed connection", http(HttpErrorKind::Body).caused_by(Error("connection closed")), false},
        {"refused by the system", Error("Failed to download").caused_by(Error::from_errno(ECONNREFUSED)), true},
        {"reset by the system (capital C)", Error::from_errno(ECONNRESET), false},
        {"broken pipe", Error("write failed: broken pipe"), true},
        {"the download batch giving up", Error("Connection timed out").context("Error syncing"), true},
        {"unrelated", Error("Permission denied"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_connect_error(c.error), c.expected) << c.name;
}

}  // namespace
}  // namespace shared::utils
