#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "adaptive_download/download_files.hpp"
#include "adaptive_download/errors.hpp"
#include "http/transfer_clock.hpp"
#include "logs/logs.hpp"
#include "runtime/cancelled.hpp"
#include "support/eventually.hpp"
#include "support/recording_progress.hpp"
#include "support/scoped_mount.hpp"
#include "support/sha1_of.hpp"
#include "support/short_http_limits.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"
#include "utils/connect_error.hpp"

namespace shared::adaptive_download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using files::DownloadEntry;
using test_support::counted_calls;
using test_support::read_all;
using test_support::sha1_of;
using test_support::write_all;

bool contains(const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class DownloadFilesTest : public ::testing::Test {
protected:
    fs::path root() const { return dir_ / "root"; }

    // An entry for the server's `path`, stored at `target` below the root.
    DownloadEntry entry(std::string_view path, const fs::path& target, std::optional<std::string> sha1 = std::nullopt) {
        return {server_.url(path), root() / target, std::move(sha1)};
    }

    Status download(std::vector<DownloadEntry> entries, std::stop_token token = {}, DownloadLimits limits = {}) {
        return download_files(runtime_.context(std::move(token)), std::move(entries), progress_, {root()}, limits);
    }

    // The target as a failed batch names it, in double quotes.
    std::string quoted_target(const fs::path& target) const { return "\"" + (root() / target).string() + "\""; }

    // Answers `path`, with the path as the body, once `ready` has returned.
    void answered_after(const std::string& path, std::function<void()> ready) {
        server_.handle(path, [path, ready = std::move(ready)](const httplib::Request&, httplib::Response& response) {
            ready();
            response.set_content(path, "application/octet-stream");
        });
    }

    // Answers `path` with `first` on the first request and with `body` after that.
    void first_time(const std::string& path, std::function<void(httplib::Response&)> first, std::string body) {
        server_.handle(path, [this, path, first = std::move(first), body = std::move(body)](const httplib::Request&, httplib::Response& response) {
            if (server_.count(path) == 1) {
                first(response);
            } else {
                response.set_content(body, "application/octet-stream");
            }
        });
    }

    test_support::TempDir dir_;
    test_support::TestServer server_;
    runtime::Runtime runtime_{"test"};
    test_support::RecordingProgress progress_;
    logs::LogCapture log_;
};

TEST_F(DownloadFilesTest, PutsEveryFileInPlace) {
    const std::map<std::string, std::string> files = {
        {"a.jar", "alpha"}, {"b.jar", "bravo"}, {"c.jar", "charlie"}, {"d.jar", "delta"}, {"e.jar", "echo"}, {"f.jar", "foxtrot"},
    };
    fs::create_directories(dir_ / "served");
    for (const auto& [name, content] : files) write_all(dir_ / "served" / name, content);
    server_.serve_dir(dir_ / "served");

    // Something stands at two of the targets already: a stale file and a directory with contents.
    fs::create_directories(root() / "libs/deep/b.jar/inside");
    write_all(root() / "libs/deep/b.jar/inside/x", "x");
    write_all(root() / "c.jar", "stale");

    std::vector<DownloadEntry> entries = {
        entry("/files/a.jar", "libs/deep/a.jar", sha1_of("alpha")),
        entry("/files/b.jar", "libs/deep/b.jar"),
        entry("/files/c.jar", "c.jar", sha1_of("charlie")),
        entry("/files/d.jar", "new/dir/d.jar"),
        entry("/files/e.jar", "e.jar"),
        entry("/files/f.jar", "f.jar"),
    };
    const Status status = download(entries);
    ASSERT_TRUE(status.ok()) << status.error().full_description();

    for (const DownloadEntry& e : entries) {
        EXPECT_EQ(read_all(e.path), files.at(fs::path(e.url).filename().string())) << e.path;
        EXPECT_FALSE(fs::exists(e.path.string() + ".tmp")) << e.path;
    }
    EXPECT_EQ(progress_.calls(), counted_calls(6));  // never finished by the engine
    EXPECT_TRUE(contains(log_.messages(logs::Level::Debug), "New concurrency: 5"));
}

TEST_F(DownloadFilesTest, AnEmptyBatchSendsNothing) {
    ASSERT_TRUE(download({}).ok());
    EXPECT_EQ(progress_.calls(), (std::vector<std::string>{"set_length(0)"}));
    EXPECT_EQ(server_.total(), 0U);
}

TEST_F(DownloadFilesTest, TakesEntriesFromTheEnd) {
    // No answer before four requests have arrived: a fifth can only follow them.
    for (const char* path : {"/a", "/b", "/c", "/d", "/e"}) answered_after(path, [this] { server_.await_total(4); });
    ASSERT_TRUE(download({entry("/a", "a"), entry("/b", "b"), entry("/c", "c"), entry("/d", "d"), entry("/e", "e")}).ok());
    // Four start at once, the last four entries; the first entry waits for a free place.
    const auto arrivals = server_.arrivals();
    ASSERT_EQ(arrivals.size(), 5U);
    EXPECT_EQ(std::set<std::string>(arrivals.begin(), arrivals.begin() + 4), (std::set<std::string>{"/b", "/c", "/d", "/e"}));
    EXPECT_EQ(arrivals[4], "/a");
}

TEST_F(DownloadFilesTest, AnErrorStatusEndsTheBatch) {
    server_.status("/missing", 404);
    for (const char* path : {"/1", "/2", "/3", "/4", "/5"}) answered_after(path, [this] { server_.wait(1h); });  // still running
    const Status status = download({entry("/1", "1"), entry("/2", "2"), entry("/3", "3"), entry("/4", "4"), entry("/5", "5"),
                                    entry("/missing", "missing")});
    ASSERT_FALSE(status.ok());
    ASSERT_NE(status.error().find_http(), nullptr);
    EXPECT_EQ(status.error().find_http()->status, 404);
    EXPECT_EQ(server_.count("/1") + server_.count("/2"), 0U);  // nothing started after it
    EXPECT_FALSE(fs::exists(root() / "missing.tmp"));
    // The attempt's error is logged as it came; the batch's error adds the file it failed on.
    const std::vector<std::string> logged = log_.messages(logs::Level::Debug);
    ASSERT_EQ(logged.size(), 1U);
    const std::string prefix = "Error downloading " + server_.url("/missing") + ": ";
    ASSERT_TRUE(logged[0].starts_with(prefix)) << logged[0];
    EXPECT_EQ(status.error().full_description(),
              logged[0].substr(prefix.size()) + ": downloading " + server_.url("/missing") + " to " + quoted_target("missing"));
}

TEST_F(DownloadFilesTest, AnUnreachableOriginIsRetriedFirst) {
    first_time("/e", [](httplib::Response& response) { response.status = 523; }, "echo");
    for (const char* path : {"/a", "/b", "/c", "/d"}) answered_after(path, [this] { server_.await_requests("/e", 2); });
    ASSERT_TRUE(download({entry("/a", "a"), entry("/b", "b"), entry("/c", "c"), entry("/d", "d"), entry("/e", "e")}).ok());

    const auto arrivals = server_.arrivals();
    const auto second_e = std::find(std::find(arrivals.begin(), arrivals.end(), "/e") + 1, arrivals.end(), "/e");
    EXPECT_LT(second_e, std::find(arrivals.begin(), arrivals.end(), "/a"));
    EXPECT_EQ(read_all(root() / "e"), "echo");
    EXPECT_EQ(log_.messages(logs::Level::Debug), std::vector<std::string>{"Timeout downloading " + server_.url("/e")});
    EXPECT_EQ(progress_.calls(), counted_calls(5));
}

TEST_F(DownloadFilesTest, ABodyCutShortIsRetriedAndItsTempFileOverwritten) {
    first_time("/cut", [](httplib::Response& response) {
        response.set_content_provider(100, "application/octet-stream", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            return offset == 0 && sink.write("0123456789", 10);  // then the connection drops
        });
    }, "complete");
    ASSERT_TRUE(download({entry("/cut", "cut")}).ok());
    EXPECT_EQ(read_all(root() / "cut"), "complete");  // not the longer partial content of the first try
    EXPECT_EQ(server_.count("/cut"), 2U);
    EXPECT_EQ(log_.messages(logs::Level::Debug), std::vector<std::string>{"Timeout downloading " + server_.url("/cut")});
}

TEST_F(DownloadFilesTest, AFailedBatchLeavesPartialTempFiles) {
    // The cut download is queued again once its part is written; that second try never answers,
    // so nothing truncates the part before the batch fails.
    server_.handle("/cut", [this](const httplib::Request&, httplib::Response& response) {
        if (server_.count("/cut") > 1) {
            server_.wait(1h);
            return;
        }
        response.set_content_provider(100, "application/octet-stream", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            return offset == 0 && sink.write("0123456789", 10);  // then the connection drops
        });
    });
    server_.handle("/missing", [this](const httplib::Request&, httplib::Response& response) {
        server_.await_requests("/cut", 2);  // the first try has ended, its part on disk
        response.status = 404;
    });
    ASSERT_FALSE(download({entry("/missing", "missing"), entry("/cut", "cut")}).ok());
    EXPECT_EQ(server_.count("/cut"), 2U);
    EXPECT_EQ(read_all(root() / "cut.tmp"), "0123456789");
    EXPECT_FALSE(fs::exists(root() / "cut"));
}

TEST_F(DownloadFilesTest, ChunksThreeSecondsApartStillArrive) {
    server_.slow_chunks("/slow", {"one-", "two-", "three"}, 3s);
    ASSERT_TRUE(download({entry("/slow", "slow")}).ok());
    EXPECT_EQ(read_all(root() / "slow"), "one-two-three");
    EXPECT_EQ(server_.count("/slow"), 1U);
}

TEST_F(DownloadFilesTest, APauseOfMoreThanFourSecondsIsATimeout) {
    first_time("/paused", [this](httplib::Response& response) {
        response.set_content_provider(8, "application/octet-stream", [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset == 0) return sink.write("half", 4);
            return server_.wait(5s) && sink.write("more", 4);
        });
    }, "whole");
    ASSERT_TRUE(download({entry("/paused", "paused")}).ok());
    EXPECT_EQ(read_all(root() / "paused"), "whole");
    EXPECT_EQ(log_.messages(logs::Level::Debug), std::vector<std::string>{"Timeout downloading " + server_.url("/paused")});
}

// The floor judges a peer's pace over each window (1 KiB a second over 1.5 s here): a file that
// trickles under it at 12 bytes a second is given up as a timeout and fetched again, while one
// that keeps 2 KiB a second arrives whole, however long it takes: a file that is no document has
// no whole-request limit (a document's is shorter than it here).
TEST_F(DownloadFilesTest, AFileUnderTheFloorIsFetchedAgainAndASlowSteadyOneArrives) {
    if (!test_support::ShortHttpLimits::available()) GTEST_SKIP() << "the limits are short only in a build with -DLAUNCHER_SETTINGS_FROM_ENVIRONMENT=ON";
    const test_support::ShortHttpLimits limits({{"LAUNCHER_HTTP_LOW_SPEED_BYTES", "1024"},
                                                {"LAUNCHER_HTTP_LOW_SPEED_TIME_MS", "1500"},
                                                {"LAUNCHER_HTTP_SHORT_REPLY_LIMIT_MS", "500"},
                                                {"LAUNCHER_HTTP_DOCUMENT_LIMIT_MS", "500"}});
    const std::string steady(16 * 512, 's');
    server_.slow_chunks("/steady", std::vector<std::string>(16, std::string(512, 's')), 250ms);
    first_time("/trickle", [this](httplib::Response& response) {
        response.set_content_provider(3000, "application/octet-stream", [this](std::size_t, std::size_t, httplib::DataSink& sink) {
            return server_.wait(250ms) && sink.write("xxx", 3);
        });
    }, "whole");
    const Status status = download({entry("/steady", "steady"), entry("/trickle", "trickle")});
    ASSERT_TRUE(status.ok()) << status.error().full_description();
    EXPECT_EQ(read_all(root() / "steady"), steady);
    EXPECT_EQ(server_.count("/steady"), 1U);
    EXPECT_EQ(read_all(root() / "trickle"), "whole");
    EXPECT_EQ(server_.count("/trickle"), 2U);
    EXPECT_EQ(log_.messages(logs::Level::Debug), std::vector<std::string>{"Timeout downloading " + server_.url("/trickle")});
}

// A document (a version document, the extra metadata, the asset index) has its kind's whole-request
// limit, from its first attempt on: one sent above the floor for longer is given up at it, and so
// is one whose attempts keep stalling and are tried again. Either ends the batch as a connection
// that timed out, so the caller falls back to the copies it has.
TEST_F(DownloadFilesTest, ADocumentIsGivenUpAtItsWholeRequestLimit) {
    if (!test_support::ShortHttpLimits::available()) GTEST_SKIP() << "the limits are short only in a build with -DLAUNCHER_SETTINGS_FROM_ENVIRONMENT=ON";
    const test_support::ShortHttpLimits limits(std::map<std::string, std::string>{{"LAUNCHER_HTTP_DOCUMENT_LIMIT_MS", "1500"}});
    server_.slow_chunks("/above-floor", std::vector<std::string>(60, std::string(100, ' ')), 100ms);
    server_.handle("/stalling", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(100, "application/json", [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // Then nothing more until the test ends: nobody releases it.
            return offset == 0 ? sink.write(" ", 1) : server_.await_release("/stalling") && sink.write(std::string(99, ' ').data(), 99);
        });
    });
    for (const std::string path : {"/above-floor", "/stalling"}) {
        SCOPED_TRACE(path);
        DownloadEntry document = entry(path, path.substr(1));
        document.limit = http::kVersionDocumentLimit;
        const Status status = download({document}, {}, {.chunk_timeout = 300ms});
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.error().is(http::TimeLimit::WholeRequest)) << status.error().full_description();
        EXPECT_TRUE(utils::is_connect_error(status.error()));
        EXPECT_NE(status.error().full_description().find("downloading " + server_.url(path)), std::string::npos);
    }
    EXPECT_EQ(server_.count("/above-floor"), 1U);
    EXPECT_GE(server_.count("/stalling"), 2U);
}

TEST_F(DownloadFilesTest, AServerThatNeverAnswersIsATimeout) {
    first_time("/late", [this](httplib::Response& response) {
        server_.wait(5s);  // no status line before the handler returns
        response.set_content("too late", "application/octet-stream");
    }, "on time");
    ASSERT_TRUE(download({entry("/late", "late")}).ok());
    EXPECT_EQ(read_all(root() / "late"), "on time");
    EXPECT_EQ(log_.messages(logs::Level::Debug), std::vector<std::string>{"Timeout downloading " + server_.url("/late")});
}

TEST_F(DownloadFilesTest, AnOfflineServerEndsInConnectionTimedOut) {
    const Status status = download({{test_support::offline_url("/x"), root() / "x", std::nullopt}});
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().is(AdaptiveDownloadError::ConnectionTimeout));
    EXPECT_TRUE(utils::is_connect_error(status.error()));
    const auto lines = log_.messages();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("Timeout downloading"); }), 25);
    std::vector<std::string> verdicts;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(verdicts), [](const auto& l) { return !l.starts_with("Timeout downloading"); });
    EXPECT_EQ(verdicts, (std::vector<std::string>{"New concurrency: 3", "New concurrency: 2", "New concurrency: 1",
                                                  "Timeouts at min concurrency: 1"}));
}

TEST_F(DownloadFilesTest, AWrongDigestKeepsTheOldFile) {
    server_.body("/tampered", "evil");
    fs::create_directories(root());
    write_all(root() / "keep", "good");
    const Status status = download({entry("/tampered", "keep", sha1_of("good"))});
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().is(AdaptiveDownloadError::HashMismatch));
    const std::string message = status.error().full_description();
    for (const std::string& part : {server_.url("/tampered"), sha1_of("good"), sha1_of("evil")}) {
        EXPECT_NE(message.find(part), std::string::npos) << message;
    }
    EXPECT_EQ(read_all(root() / "keep"), "good");
    EXPECT_FALSE(fs::exists(root() / "keep.tmp"));
}

// What a publisher gives as a file's digest goes through the check step to the engine. Only the
// proper form (in either case) is verified; anything else is fetched and put in place as it is.
TEST_F(DownloadFilesTest, PublishedDigestsAreVerifiedOnlyInTheirProperForm) {
    server_.body("/right", "abc");
    server_.body("/wrong", "tampered");
    const std::string digest = sha1_of("abc");
    std::string upper = digest;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    struct Case {
        std::string_view name;
        std::string published;
        bool verified;
    };
    const Case cases[] = {
        {"plain", digest, true},
        {"upper case", upper, true},
        {"trailing line break", digest + "\n", false},
        {"file name after it", digest + "  file.jar", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        for (const std::string_view served : {"/right", "/wrong"}) {
            const fs::path target = root() / c.name / served.substr(1);
            progress::NoProgressBar<std::string> check_progress;
            auto to_fetch = files::get_download_entries(
                runtime_.context(), {files::CheckEntry{server_.url(served), target, c.published}}, check_progress);
            ASSERT_TRUE(to_fetch.ok()) << c.name;
            const Status status = download(std::move(*to_fetch));
            if (served == "/wrong" && c.verified) {
                ASSERT_FALSE(status.ok()) << c.name;
                EXPECT_TRUE(status.error().is(AdaptiveDownloadError::HashMismatch)) << c.name;
                EXPECT_FALSE(fs::exists(target)) << c.name;
            } else {
                ASSERT_TRUE(status.ok()) << c.name << " " << served << ": " << status.error().full_description();
                EXPECT_EQ(read_all(target), served == "/right" ? "abc" : "tampered") << c.name;
            }
        }
    }
}

// A failed batch keeps its own message and kind, and its full description says which file it
// failed on and why: a body cut short and a stalled one no longer read alike.
TEST_F(DownloadFilesTest, AFailedBatchNamesTheFileAndTheCause) {
    server_.cut_body("/cut", 100, "0123456789");
    server_.paused_body("/stalled", "a", 10s, "b");
    server_.body("/disk/full", std::string(64 * 1024, 'x'));
    // A disk of one page that the body overfills: "No space left on device".
    fs::create_directories(root() / "disk");
    auto disk = test_support::ScopedMount::tmpfs(root() / "disk", "4k");

    struct Case {
        std::string_view path;
        DownloadLimits limits;
        std::string_view message;
        std::string_view cause;  // what the last attempt ran into
    };
    const Case cases[] = {
        {"/cut", {}, "Connection timed out", "connection closed before message completed"},
        {"/stalled", {.chunk_timeout = 100ms}, "Connection timed out", "Nothing arrived in time"},
        {"/disk/full", {}, "No space left on device", ""},
    };
    for (const auto& c : cases) {
        if (c.cause.empty() && std::holds_alternative<std::string>(disk)) continue;
        const std::string target(c.path.substr(1));
        const Status status = download({entry(c.path, target)}, {}, c.limits);
        ASSERT_FALSE(status.ok()) << c.path;
        const Error& error = status.error();
        EXPECT_EQ(error.message(), c.message);
        if (c.cause.empty()) {
            EXPECT_EQ(error.system_code(), std::error_code(ENOSPC, std::generic_category()));
        } else {
            EXPECT_TRUE(error.is(AdaptiveDownloadError::ConnectionTimeout)) << c.path;
            EXPECT_TRUE(utils::is_connect_error(error)) << c.path;  // callers still see an unreachable server
        }
        const std::string description = error.full_description();
        const std::string named = "downloading " + server_.url(c.path) + " to " + quoted_target(target);
        EXPECT_NE(description.find(named), std::string::npos) << description;
        EXPECT_NE(description.find(c.cause, description.find(named)), std::string::npos) << description;
    }
    if (auto* reason = std::get_if<std::string>(&disk)) GTEST_SKIP() << "the full disk: " << *reason;
}

TEST_F(DownloadFilesTest, TargetsOutsideTheRootAreRefusedBeforeAnythingHappens) {
    server_.body("/file", "abc");
    fs::create_directories(root() / "dir_in_the_way/content");
    const Status status = download({entry("/file", "dir_in_the_way"), entry("/file", "sub/../../escaped")});
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().message().find("outside the target directory"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(root() / "dir_in_the_way/content"));
    EXPECT_FALSE(fs::exists(dir_ / "escaped"));
    EXPECT_EQ(server_.total(), 0U);
    EXPECT_EQ(progress_.calls(), (std::vector<std::string>{"set_length(2)"}));

    // A caller may allow several directories (e.g. the launcher's and the assets' own).
    const fs::path assets = dir_ / "assets";
    ASSERT_TRUE(download_files(runtime_.context(), {{server_.url("/file"), assets / "f", std::nullopt}}, progress_, {root(), assets}).ok());
    EXPECT_EQ(read_all(assets / "f"), "abc");
}

TEST_F(DownloadFilesTest, ATempFileThatCannotBeCreatedEndsTheBatch) {
    server_.body("/file", "abc");
    fs::create_directories(root() / "file.tmp");
    const Status status = download({entry("/file", "file")});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "Failed to create temp file " + quoted_target("file.tmp") + ": Is a directory");
    EXPECT_EQ(status.error().full_description(),
              status.error().message() + ": downloading " + server_.url("/file") + " to " + quoted_target("file"));
}

// A link left at "<target>.tmp" (an instance's folder can hold anything) is replaced by the
// download's own file, never written through, whether the digest then matches or not.
TEST_F(DownloadFilesTest, ALinkAtTheTempFilesNameIsNeverWrittenThrough) {
    server_.body("/config.cfg", "operator's");
    const fs::path outside = dir_ / "outside.cfg";
    struct Case {
        std::string_view name;
        std::string digest;
        bool matches;
    };
    const Case cases[] = {{"right digest", sha1_of("operator's"), true}, {"wrong digest", sha1_of("other"), false}};
    for (const auto& [name, digest, matches] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(root());
        fs::create_directories(root());
        write_all(outside, "the player's own");
        fs::create_symlink(outside, root() / "config.cfg.tmp");
        const Status status = download({entry("/config.cfg", "config.cfg", digest)});
        EXPECT_EQ(read_all(outside), "the player's own");
        EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "config.cfg.tmp")));
        if (matches) {
            ASSERT_TRUE(status.ok()) << status.error().full_description();
            EXPECT_EQ(read_all(root() / "config.cfg"), "operator's");
        } else {
            ASSERT_FALSE(status.ok());
            EXPECT_TRUE(status.error().is(AdaptiveDownloadError::HashMismatch)) << status.error().full_description();
            EXPECT_FALSE(fs::exists(root() / "config.cfg"));
        }
    }
}

TEST_F(DownloadFilesTest, StopsWhenCancelled) {
    server_.paused_body("/stalled", "a", 30s, "b");
    std::stop_source stop;
    std::jthread stopper([&] {
        server_.await_requests("/stalled", 1);
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    const Status status = download({entry("/stalled", "stalled")}, stop.get_token());
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().is(runtime::RuntimeError::Cancelled));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

// A cancelled batch removes the partial files it wrote: the one of a download in flight, and the
// one a timed-out attempt left while its retry waits for an answer. A file made anew at that name
// since (by another batch, here the test) is not its own and stays.
TEST_F(DownloadFilesTest, ACancelledBatchRemovesItsPartialFilesOnly) {
    server_.held_body("/flowing", "never sent");
    server_.handle("/retried", [this](const httplib::Request&, httplib::Response& response) {
        if (server_.count("/retried") == 1) {
            response.set_content_provider(8, "application/octet-stream", [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                return offset == 0 ? sink.write("part", 4) : server_.wait(1h) && sink.write("more", 4);
            });
            return;
        }
        server_.await_release("/retried");  // the retry never answers
        response.set_content("whole", "application/octet-stream");
    });
    const fs::path flowing_tmp = root() / "flowing.tmp";
    const fs::path retried_tmp = root() / "retried.tmp";
    struct Case {
        const char* name;
        std::string path;
        std::function<bool()> in_progress;       // when to cancel
        std::function<void()> before_cancel;     // what happens just before
        std::optional<std::string> left_behind;  // the ".tmp" afterwards
    };
    const std::vector<Case> cases = {
        {"in flight", "/flowing", [&] { return fs::exists(flowing_tmp); }, [] {}, std::nullopt},
        {"timed out, its retry unanswered", "/retried", [&] { return server_.await_requests("/retried", 2); }, [] {}, std::nullopt},
        {"made anew by someone else", "/flowing", [&] { return fs::exists(flowing_tmp); },
         [&] {
             fs::remove(flowing_tmp);
             write_all(flowing_tmp, "another batch's");
         },
         "another batch's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = c.path.substr(1);
        std::stop_source stop;
        std::jthread stopper([&] {
            EXPECT_TRUE(test_support::eventually(c.in_progress));
            c.before_cancel();
            stop.request_stop();
        });
        const Status status = download({entry(c.path, target)}, stop.get_token(), {.chunk_timeout = 500ms});
        stopper.join();
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.error().is(runtime::RuntimeError::Cancelled));
        const fs::path tmp = root() / (target.string() + ".tmp");
        if (c.left_behind) {
            EXPECT_EQ(read_all(tmp), *c.left_behind);
            fs::remove(tmp);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
        }
        EXPECT_FALSE(fs::exists(root() / target));
    }
}

}  // namespace
}  // namespace shared::adaptive_download
