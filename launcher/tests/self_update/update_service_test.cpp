/*
 * Runs the update check and the archive download against a fake service and compares the returned
 * status with the error lines logged on the way. In both, a missing connection has its own status
 * and logs nothing, while any other failure tested here logs one error line. Table cases each get
 * a fresh service, so a status or body set for one cannot reach the next. The build id and the
 * archive bytes are shared constants, and a recording progress bar shows how the download reports
 * its course.
 */
#include "self_update/update_service.hpp"

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "build_settings.hpp"
#include "files/sha256.hpp"
#include "logs/logs.hpp"
#include "support/fake_update_service.hpp"
#include "update_app/tasks.hpp"

namespace launcher::update_app {
namespace {

using self_update::UpdateEndpoints;
using lang::LangMessage;
using shared::logs::Level;
using shared::logs::LogCapture;
using test_support::FakeUpdateService;

const std::string kBuildId(build_settings::build_id);

// The check compares ids byte for byte, so the form of the built-in id matters: the same digits in
// upper case count as another build.
TEST(BuildId, IsFortyLowerCaseHexDigits) {
    EXPECT_EQ(kBuildId.size(), 40U);
    EXPECT_EQ(kBuildId.find_first_not_of("0123456789abcdef"), std::string::npos) << kBuildId;
}

// Without a base address both endpoints stay unset, which the check and the download report as an
// error of their own.
TEST(UpdateEndpoints, NameThePlatformsFilesBelowTheBase) {
    const UpdateEndpoints endpoints = UpdateEndpoints::from_base("https://host/launcher");
    EXPECT_EQ(endpoints.version_url, "https://host/launcher/version_linux.txt");
    EXPECT_EQ(endpoints.update_url, "https://host/launcher/sorvel_launcher_linux.tar.gz");
    const UpdateEndpoints none = UpdateEndpoints::from_base(std::nullopt);
    EXPECT_FALSE(none.version_url || none.update_url);
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF, and plain char may be signed.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(CheckForUpdate, ComparesTheTrimmedIdentifierByteForByte) {
    struct Case {
        const char* name;
        std::function<void(FakeUpdateService&)> serve;
        UpdateStatus expected;
        // Compared by count as well as by beginning, so an empty list demands that no error was
        // logged.
        std::vector<std::string> logged;  // the beginnings of the error lines
    };
    // Only the ends are trimmed, and of more than ASCII white space: "\xC2\xA0" is a no-break
    // space in UTF-8. Text after the id stays, so id plus " beta" is another build. An empty body
    // is a valid answer that differs from the id, hence a download and not an error. Status 404 is
    // a logged error, 523 an unlogged lack of connection.
    const std::vector<Case> cases = {
        {"same id, newline", [](auto& s) { s.version(kBuildId + "\n"); }, UpdateStatus::UpToDate, {}},
        {"same id, white space", [](auto& s) { s.version("\xC2\xA0 " + kBuildId + "\r\n\t"); }, UpdateStatus::UpToDate, {}},
        {"upper case", [](auto& s) { s.version(upper(kBuildId)); }, UpdateStatus::NeedDownloading, {}},
        {"empty", [](auto& s) { s.version(""); }, UpdateStatus::NeedDownloading, {}},
        {"another id", [](auto& s) { s.version(std::string(40, 'a')); }, UpdateStatus::NeedDownloading, {}},
        {"id with more text", [](auto& s) { s.version(kBuildId + " beta"); }, UpdateStatus::NeedDownloading, {}},
        {"not found", [](auto& s) { s.server.status(FakeUpdateService::kVersionPath, 404); }, UpdateStatus::ErrorChecking,
         {"Error checking for updates:\nHTTP status client error (404)"}},
        {"523", [](auto& s) { s.server.status(FakeUpdateService::kVersionPath, 523); }, UpdateStatus::NoConnection, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUpdateService service;
        c.serve(service);
        LogCapture capture;
        EXPECT_EQ(check_for_update(service.endpoints(), kBuildId, {}), c.expected);
        const std::vector<std::string> errors = capture.messages(Level::Error);
        // Has to be an ASSERT: the loop below indexes c.logged by the position in errors, so the
        // sizes must agree first.
        ASSERT_EQ(errors.size(), c.logged.size());
        for (std::size_t i = 0; i < errors.size(); ++i) EXPECT_TRUE(errors[i].starts_with(c.logged[i])) << errors[i];
    }
}

// Right after an update the service should publish the build just installed: another one is a
// publishing mistake, logged, and no reason to download again.
TEST(CheckForUpdate, AfterAnUpdateAnotherBuildIsLoggedAndNotDownloaded) {
    FakeUpdateService service;
    service.version(std::string(40, 'a') + "\n");
    LogCapture capture;
    // The last argument marks the start right after an update. The same forty letters "a" give
    // NeedDownloading in the table above, where it is left out.
    EXPECT_EQ(check_for_update(service.endpoints(), kBuildId, {}, true), UpdateStatus::UpToDate);
    EXPECT_EQ(capture.messages(Level::Error),
              std::vector<std::string>{"The update service publishes build \"" + std::string(40, 'a') + "\" but the update just installed is build " +
                                       kBuildId + ": not updating again"});

    FakeUpdateService same;
    same.version(kBuildId);
    EXPECT_EQ(check_for_update(same.endpoints(), kBuildId, {}, true), UpdateStatus::UpToDate);
    // The capture still runs from the first check, so a count of one means that the matching build
    // added no error.
    EXPECT_EQ(capture.messages(Level::Error).size(), 1U);
}

TEST(CheckForUpdate, ClosedPortIsNoConnectionAndNoAddressIsAnError) {
    LogCapture capture;
    const UpdateEndpoints offline = UpdateEndpoints::from_base(test_support::offline_url("/launcher"));
    EXPECT_EQ(check_for_update(offline, kBuildId, {}), UpdateStatus::NoConnection);
    EXPECT_TRUE(capture.messages(Level::Error).empty());

    // Default endpoints hold no address, so this fails before any request could be made; that is a
    // setup error and not a lack of connection.
    EXPECT_EQ(check_for_update(UpdateEndpoints{}, kBuildId, {}), UpdateStatus::ErrorChecking);
    EXPECT_EQ(capture.messages(Level::Error), std::vector<std::string>{"Error checking for updates:\nAuto update URL not set"});
    EXPECT_EQ(capture.records().back().target, "launcher::update_app::app");
}

// The bar's calls, summed up.
class RecordingBar final : public shared::progress::ProgressBar<LangMessage> {
public:
    struct Seen {
        std::vector<std::uint64_t> lengths;
        std::vector<LangMessage> messages;
        std::uint64_t position = 0;
        std::size_t steps = 0;
        bool finished = false;
    };
    void set_message(LangMessage message) override { with([&](Seen& s) { s.messages.push_back(message); }); }
    // Starting a length sets the position back to zero, so the final position counts only the
    // bytes reported since the last call.
    void set_length(std::uint64_t length) override {
        with([&](Seen& s) {
            s.lengths.push_back(length);
            s.position = 0;
        });
    }
    void inc(std::uint64_t delta) override {
        with([&](Seen& s) {
            s.position += delta;
            ++s.steps;
        });
    }
    void finish() override { with([](Seen& s) { s.finished = true; }); }
    void set_unit(shared::progress::ProgressUnit) override {}
    // Returns a copy made under the lock, so the caller can compare fields without holding it.
    Seen seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    // Runs f on the state with the mutex held. The mutex is not recursive, so f must not call the
    // bar's own methods.
    template <class F>
    void with(F f) {
        std::lock_guard lock(mutex_);
        f(seen_);
    }
    mutable std::mutex mutex_;
    Seen seen_;
};

// Since 7919 % 251 is 138, the bytes run 0, 138, 25 and so on, repeating only after 251 places.
// That period is a prime, so chunks of a usual power-of-two size differ from their neighbours and
// a swapped or repeated one shows in the comparison.
const std::string kArchive = [] {
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
    return bytes;
}();

TEST(DownloadUpdate, ReportsTheAnnouncedLengthEveryChunkAndTheEnd) {
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "announced" : "chunked");
        FakeUpdateService service;
        service.archive(kArchive, announced);
        RecordingBar bar;
        const DownloadStatus status = download_update(service.endpoints(), bar, {});
        ASSERT_EQ(status.kind(), DownloadStatus::Ready);
        EXPECT_EQ(status.archive(), kArchive);
        const RecordingBar::Seen seen = bar.seen();
        // Exactly one length is expected: 300000 when the service announces it, 0 when the body
        // comes without one.
        EXPECT_EQ(seen.lengths, std::vector<std::uint64_t>{announced ? kArchive.size() : 0});
        EXPECT_EQ(seen.messages, std::vector<LangMessage>{LangMessage::DownloadingUpdate});
        EXPECT_EQ(seen.position, kArchive.size());
        // More than one step shows that progress is reported while the body arrives and not once
        // at the end.
        EXPECT_GT(seen.steps, 1U);
        EXPECT_TRUE(seen.finished);
    }
}

TEST(DownloadUpdate, ChecksThePublishedSha256WhenThereIsOne) {
    const std::string digest = *shared::files::sha256_hex(kArchive);
    struct Case {
        const char* name;
        std::optional<std::string> published;
        DownloadStatus::Kind expected;
        const char* logged;
    };
    // The checksum is optional, but once published it must hold. The sha256sum form is the digest,
    // two spaces and a file name, and upper case is accepted here, unlike in the build id.
    // Sixty-four zeros are a well-formed digest that does not match, while the HTML text is no
    // digest at all; the two log different reasons.
    const std::vector<Case> cases = {
        {"none published", std::nullopt, DownloadStatus::Ready, nullptr},
        {"matching", digest + "\n", DownloadStatus::Ready, nullptr},
        {"matching, sha256sum form in upper case", upper(digest) + "  sorvel_launcher_linux.tar.gz\n", DownloadStatus::Ready, nullptr},
        {"another archive's", std::string(64, '0'), DownloadStatus::Failed, "Update does not match its published SHA-256"},
        {"not a digest", "<html>oops</html>", DownloadStatus::Failed, "Published SHA-256 of the update is not a SHA-256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUpdateService service;
        service.archive(kArchive);
        if (c.published) service.sha256(*c.published);
        LogCapture capture;
        shared::progress::NoProgressBar<LangMessage> bar;
        EXPECT_EQ(download_update(service.endpoints(), bar, {}).kind(), c.expected);
        const std::vector<std::string> errors = capture.messages(Level::Error);
        ASSERT_EQ(errors.size(), c.logged ? 1U : 0U);
        if (c.logged) {
            // Position 0 means that the line begins with this text; more may follow it.
            EXPECT_EQ(errors[0].find(std::string("Unknown error downloading update:\n") + c.logged), 0U) << errors[0];
        }
    }
}

TEST(DownloadUpdate, FailuresAreNoConnectionOrLoggedFailures) {
    struct Case {
        const char* name;
        std::function<void(FakeUpdateService&)> serve;
        DownloadStatus::Kind expected;
        bool logged;
    };
    // The body cut short announces 300000 bytes and delivers 1000, so the missing rest must be
    // noticed. Status 300 is no error code, yet it fails too, because only a success may supply an
    // archive.
    const std::vector<Case> cases = {
        {"cut short", [](auto& s) { s.server.cut_body(FakeUpdateService::kArchivePath, kArchive.size(), kArchive.substr(0, 1000)); },
         DownloadStatus::Failed, true},
        {"not found", [](auto& s) { s.server.status(FakeUpdateService::kArchivePath, 404, "not here"); }, DownloadStatus::Failed, true},
        {"not a success", [](auto& s) { s.server.status(FakeUpdateService::kArchivePath, 300, "choose"); }, DownloadStatus::Failed, true},
        {"523", [](auto& s) { s.server.status(FakeUpdateService::kArchivePath, 523); }, DownloadStatus::NoConnection, false},
        {"checksum 523", [](auto& s) {
             // The archive itself is served whole, so the result can come only from the checksum
             // request: a checksum that cannot be reached is not treated as one that was never
             // published.
             s.archive(kArchive);
             s.server.status(FakeUpdateService::kSha256Path, 523);
         }, DownloadStatus::NoConnection, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUpdateService service;
        c.serve(service);
        LogCapture capture;
        shared::progress::NoProgressBar<LangMessage> bar;
        EXPECT_EQ(download_update(service.endpoints(), bar, {}).kind(), c.expected);
        EXPECT_EQ(capture.messages(Level::Error).size(), c.logged ? 1U : 0U);
    }

    LogCapture capture;
    shared::progress::NoProgressBar<LangMessage> bar;
    const UpdateEndpoints offline = UpdateEndpoints::from_base(test_support::offline_url("/launcher"));
    EXPECT_EQ(download_update(offline, bar, {}).kind(), DownloadStatus::NoConnection);
    EXPECT_EQ(download_update(UpdateEndpoints{}, bar, {}).kind(), DownloadStatus::Failed);
    // One capture spans both calls, so the single line also proves that the closed port logged no
    // error.
    EXPECT_EQ(capture.messages(Level::Error), std::vector<std::string>{"Unknown error downloading update:\nAuto update URL not set"});
}

}  // namespace
}  // namespace launcher::update_app
