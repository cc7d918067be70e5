#include "java/download_java.hpp"

#include "java/download_staging.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <numeric>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "archive/unpack.hpp"
#include "files/file_descriptor.hpp"
#include "http/body_limit.hpp"
#include "runtime/cancelled.hpp"
#include "support/archive_writer.hpp"
#include "support/eventually.hpp"
#include "support/fake_java.hpp"
#include "support/fake_java_packages.hpp"
#include "support/recording_progress.hpp"
#include "support/scoped_mount.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"
#include "support/tree_snapshot.hpp"
#include "utils/connect_error.hpp"

namespace shared::java {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::ArchiveEntry;
using test_support::ArchiveFormat;
using test_support::fake_runtime_entries;
using test_support::TempDir;

constexpr const char* kTop = "zulu17.46.19-ca-jre17.0.9-linux_x64";

std::string query_for(std::string_view archive_type) {
    return fmt::format("/metadata/v1/zulu/packages/?java_version=17&os=linux&arch=x64&archive_type={}"
                       "&java_package_type=jre&javafx_bundled=false&latest=true&release_status=ga",
                       archive_type);
}

class DownloadJavaTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(java_dir());
        fs::create_directories(temp_dir());
        fs::create_directories(dir_ / "outside");
        test_support::write_fake_java(java_dir() / "17" / "bin" / "java", test_support::reporting("17.0.1"));
        test_support::write_all(java_dir() / "17" / "old.txt", "from the old runtime");
    }

    fs::path java_dir() const { return dir_ / "launcher" / "java"; }
    fs::path temp_dir() const { return dir_ / "tmp"; }

    // Writes an archive with these entries and returns its path.
    fs::path archive(ArchiveFormat format, const std::vector<ArchiveEntry>& entries) {
        const fs::path path = archives_ / ("archive-" + std::to_string(++archive_count_));
        test_support::write_all(path, test_support::write_archive(entries, format));
        return path;
    }

    JavaPackageService service() const { return {packages_.base_url(), "linux", "x64"}; }

    Result<JavaInstallation> download(std::string_view version = "17", const std::stop_token& token = {}) {
        return download_java(version, java_dir(), temp_dir(), progress_, service(), token);
    }

    TempDir dir_;
    TempDir archives_;
    int archive_count_ = 0;
    test_support::TestServer server_;
    test_support::FakeJavaPackages packages_{server_};
    test_support::RecordingProgress progress_;
};

std::uint64_t bytes_counted(const std::vector<std::string>& calls) {
    std::uint64_t total = 0;
    for (const auto& call : calls) {
        if (call.starts_with("inc(")) total += std::stoull(call.substr(4));
    }
    return total;
}

TEST_F(DownloadJavaTest, InstallsTheTarGzRuntimeInPlaceOfTheOldOne) {
    const fs::path packed = archive(ArchiveFormat::TarGz, fake_runtime_entries(kTop, "17.0.9"));
    packages_.offer("tar.gz", fmt::format("/zulu/{}.tar.gz?token=abc#part", kTop), packed);

    const mode_t old_mask = ::umask(022);
    auto installed = download();
    ::umask(old_mask);
    ASSERT_TRUE(installed.ok()) << installed.error().full_description();
    EXPECT_EQ(installed->path, java_dir() / "17" / "bin" / "java");
    EXPECT_EQ(installed->version, "17.0.9");
    EXPECT_EQ(packages_.queries(), std::vector<std::string>{query_for("tar.gz")});

    const auto tree = test_support::tree_snapshot(java_dir());
    EXPECT_EQ(tree.count("17/old.txt"), 0U);
    EXPECT_EQ(tree.at("17/bin/java").substr(0, 9), "file 493 ");  // 0755
    EXPECT_EQ(tree.at("17/release"), "link to lib/modules");
    for (const auto& [path, what] : tree) EXPECT_TRUE(path.starts_with("17")) << path;  // no staging left
    EXPECT_TRUE(fs::is_empty(temp_dir()));

    const auto calls = progress_.calls();
    ASSERT_GE(calls.size(), 3U);
    EXPECT_EQ(calls.front(), fmt::format("set_length({})", fs::file_size(packed)));
    EXPECT_EQ(bytes_counted(calls), fs::file_size(packed));
    EXPECT_EQ(calls.back(), "finish");
}

TEST_F(DownloadJavaTest, TakesAZipWhenNoTarGzIsListed) {
    packages_.answer("tar.gz", "[]");
    packages_.offer("zip", fmt::format("/zulu/{}.zip", kTop), archive(ArchiveFormat::Zip, fake_runtime_entries(kTop, "17.0.9")));
    auto installed = download();
    ASSERT_TRUE(installed.ok()) << installed.error().full_description();
    EXPECT_EQ(installed->version, "17.0.9");
    EXPECT_EQ(packages_.queries(), (std::vector<std::string>{query_for("tar.gz"), query_for("zip")}));
    EXPECT_FALSE(fs::exists(java_dir() / "17" / "old.txt"));
    EXPECT_TRUE(fs::exists(java_dir() / "17" / "lib" / "modules"));
}

TEST_F(DownloadJavaTest, EveryFailureLeavesTheOldRuntimeAndNothingElse) {
    using Check = std::function<bool(const Error&)>;
    const auto is = [](auto code) { return Check([code](const Error& e) { return e.is(code); }); };
    const auto http_status = [](long status) {
        return Check([status](const Error& e) { return e.find_http() && e.find_http()->status == status; });
    };
    const auto offer_tar = [&](const std::string& url_path, const std::vector<ArchiveEntry>& entries) {
        return [=, this] { packages_.offer("tar.gz", url_path, archive(ArchiveFormat::TarGz, entries)); };
    };
    const auto with_extra = [](std::vector<ArchiveEntry> extra) {
        auto entries = fake_runtime_entries(kTop, "17.0.9");
        entries.insert(entries.end(), extra.begin(), extra.end());
        return entries;
    };
    // A genuine archive whose package gives `size`.
    const auto offer_tar_sized = [&](const std::string& url_path, std::uint64_t size) {
        return [=, this] {
            server_.body(url_path, test_support::write_archive(fake_runtime_entries(kTop, "17.0.9")));
            packages_.answer("tar.gz", fmt::format(R"([{{"download_url":"{}","size":{}}}])", server_.url(url_path), size));
        };
    };
    const std::string top = kTop;
    const std::string outside = (dir_ / "outside").string();
    const auto unsafe = is(archive::ArchiveError::UnsafeEntry);
    const auto too_large = is(http::BodyLimitError::TooLarge);

    struct Case {
        std::string name;
        std::function<void()> setup;
        Check expected;
        std::string version = "17";
    };
    const std::vector<Case> cases = {
        {"both lists empty", [] {}, is(JavaDownloadError::NoJavaVersionsAvailable)},
        {"an object instead of a list", [&] { packages_.answer("tar.gz", R"({"message":"rate limited"})"); },
         is(JavaDownloadError::NoVersionsArray)},
        {"no download_url", [&] { packages_.answer("tar.gz", R"([{"name":"zulu"}])"); }, is(JavaDownloadError::NoDownloadURL)},
        {"a number as download_url", [&] { packages_.answer("tar.gz", R"([{"download_url":17}])"); },
         is(JavaDownloadError::NoDownloadURL)},
        {"only the first element counts", [&] { packages_.answer("tar.gz", R"([1,{"download_url":"http://x/a.tar.gz"}])"); },
         is(JavaDownloadError::NoDownloadURL)},
        {"not JSON", [&] { packages_.answer("tar.gz", "<html>busy</html>"); },
         [](const Error& e) { return e.find_http() && e.find_http()->kind == HttpErrorKind::Decode; }},
        {"the query fails", [&] { packages_.answer("tar.gz", R"({"error":"not found"})", 404); }, http_status(404)},
        {"the query is unreachable behind a proxy", [&] { packages_.answer("tar.gz", "[]", 523); },
         [](const Error& e) { return utils::is_connect_error(e); }},
        {"the archive is missing",
         [&] {
             server_.status("/gone/zulu17.tar.gz", 404, "<html>Not Found</html>");
             packages_.answer("tar.gz", R"([{"download_url":")" + server_.url("/gone/zulu17.tar.gz") + R"("}])");
         },
         http_status(404)},
        {"a URL ending in a slash",
         [&] {
             server_.body("/zulu/", "never asked for");
             packages_.answer("tar.gz", R"([{"download_url":")" + server_.url("/zulu/") + R"("}])");
         },
         is(JavaDownloadError::NoFileExtensionInURL)},
        {"a URL of another archive type", [&] { packages_.answer("tar.gz", R"([{"download_url":")" + server_.url("/zulu/a.zip") + R"("}])"); },
         is(JavaDownloadError::NoFileExtensionInURL)},
        {"a top directory of another name", offer_tar("/b/zulu17-renamed.tar.gz", fake_runtime_entries(top, "17.0.9")),
         [](const Error& e) { return e.system_code() == std::make_error_code(std::errc::no_such_file_or_directory); }},
        {"a runtime of another version", offer_tar("/c/" + top + ".tar.gz", fake_runtime_entries(top, "11.0.2")),
         is(JavaDownloadError::InvalidDownloadedJava)},
        {"an entry climbing out", offer_tar("/d/" + top + ".tar.gz", with_extra({ArchiveEntry::file("../../outside/evil", "x")})), unsafe},
        {"an absolute entry", offer_tar("/e/" + top + ".tar.gz", with_extra({ArchiveEntry::file(outside + "/evil", "x")})), unsafe},
        {"a link out and a file through it",
         offer_tar("/f/" + top + ".tar.gz", with_extra({ArchiveEntry::symlink(top + "/out", outside), ArchiveEntry::file(top + "/out/evil", "x")})),
         unsafe},
        {"a relative link out", offer_tar("/g/" + top + ".tar.gz", with_extra({ArchiveEntry::symlink(top + "/lib/up", "../../../../outside")})),
         unsafe},
        {"a chain of links out",
         offer_tar("/h/" + top + ".tar.gz", with_extra({ArchiveEntry::directory(top + "/d/"), ArchiveEntry::symlink(top + "/d/s", ".."),
                                                        ArchiveEntry::symlink(top + "/t", "d/s/../../..")})),
         unsafe},
        {"a hard link out", offer_tar("/i/" + top + ".tar.gz", with_extra({ArchiveEntry::hardlink(top + "/h", "../outside/x")})), unsafe},
        {"a pipe", offer_tar("/j/" + top + ".tar.gz", with_extra({ArchiveEntry::fifo(top + "/pipe")})),
         is(archive::ArchiveError::UnsupportedEntry)},
        {"a damaged archive",
         [&] {
             server_.body("/k/" + top + ".tar.gz", std::string(4096, '\x1f'));
             packages_.answer("tar.gz", R"([{"download_url":")" + server_.url("/k/" + top + ".tar.gz") + R"("}])");
         },
         [](const Error& e) { return e.message().starts_with("Failed to"); }},
        {"an endless archive past the size its package gives",
         [&] {
             server_.chunked_body("/l/" + top + ".tar.gz", "", std::uint64_t{1} << 40);
             packages_.answer("tar.gz", R"([{"download_url":")" + server_.url("/l/" + top + ".tar.gz") + R"(","size":4096}])");
         },
         too_large},
        {"a package size past the archive limit", offer_tar_sized("/m/" + top + ".tar.gz", std::uint64_t{1} << 40), too_large},
        {"an archive that announces more than the limit",
         [&] {
             server_.cut_body("/n/" + top + ".tar.gz", std::size_t{1} << 40, "x");
             packages_.answer("tar.gz", R"([{"download_url":")" + server_.url("/n/" + top + ".tar.gz") + R"("}])");
         },
         too_large},
        {"a compression bomb",
         [&] {
             server_.body("/o/" + top + ".tar.gz", test_support::declared_size_tar_gz(top + "/lib/modules", std::uint64_t{2} << 30));
             packages_.answer("tar.gz", R"([{"download_url":")" + server_.url("/o/" + top + ".tar.gz") + R"("}])");
         },
         is(archive::ArchiveError::TooLarge)},
        {"a version that is not one path component", [] {}, [](const Error&) { return true; }, "../17"},
    };

    const auto before = test_support::tree_snapshot(dir_.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        packages_.answer("tar.gz", "[]");
        packages_.answer("zip", "[]");
        c.setup();
        const std::size_t queries_before = packages_.queries().size();
        auto result = download(c.version);
        ASSERT_FALSE(result.ok());
        if (c.version == "17") {
            EXPECT_TRUE(c.expected(result.error())) << result.error().full_description();
        } else {
            EXPECT_EQ(packages_.queries().size(), queries_before);  // refused before any request
        }
        EXPECT_EQ(test_support::tree_snapshot(dir_.path()), before);
        if (c.name == "an object instead of a list") {
            EXPECT_EQ(packages_.queries().size(), queries_before + 1);  // no second query for "zip"
        }
    }
    EXPECT_EQ(server_.count("/zulu/"), 0U);
    EXPECT_EQ(server_.count("/zulu/a.zip"), 0U);
}

// A size the package gives bounds its archive; a genuine archive within it installs.
TEST_F(DownloadJavaTest, AnArchiveWithinItsPackagesSizeInstalls) {
    const std::string archive = test_support::write_archive(fake_runtime_entries(kTop, "17.0.9"));
    const std::string path = fmt::format("/sized/{}.tar.gz", kTop);
    server_.body(path, archive);
    packages_.answer("tar.gz", fmt::format(R"([{{"download_url":"{}","size":{}}}])", server_.url(path), archive.size()));
    const auto installed = download();
    ASSERT_TRUE(installed.ok()) << installed.error().full_description();
    EXPECT_EQ(installed->version, "17.0.9");
}

// What killed downloads left (their marked staging directories, unlocked once their launcher is
// gone) goes at the next download. What a running download holds stays, and so does anything
// without the mark, whatever its name: a folder of the player's, an archive file of an earlier
// launcher.
TEST_F(DownloadJavaTest, TheNextDownloadClearsWhatInterruptedOnesLeft) {
    fs::create_directories(java_dir());
    fs::create_directories(temp_dir());
    // As a launcher killed in the middle of its download leaves them.
    const auto interrupted = [](files::StagingDir staging) {
        test_support::write_all(staging.path() / "archive.tar.gz", "left");
        fs::path path = staging.path();
        staging.keep();
        return path;
    };
    const std::vector<fs::path> left = {interrupted(runtime_staging(java_dir(), "17").value()),
                                        interrupted(runtime_staging(java_dir(), "8").value()),
                                        interrupted(archive_staging(temp_dir()).value())};
    auto running = runtime_staging(java_dir(), "17").value();
    test_support::write_all(running.path() / "archive.tar.gz", "kept");
    const std::vector<fs::path> kept = {
        running.path() / "archive.tar.gz",
        java_dir() / ".1.download-abcdef" / "todo.txt",
        java_dir() / ".download-17-a1B2c3" / "unpacked" / "bin" / "java",
        java_dir() / ".players-notes" / "todo.txt",
        temp_dir() / "java_download-q1W2e3" / "x",
        temp_dir() / "java_download-r4T5y6.tar.gz",
        temp_dir() / "other-download" / "x",
    };
    for (const fs::path& path : kept) {
        fs::create_directories(path.parent_path());
        if (!fs::exists(path)) test_support::write_all(path, "kept");
    }
    packages_.offer("tar.gz", fmt::format("/zulu/{}.tar.gz", kTop), archive(ArchiveFormat::TarGz, fake_runtime_entries(kTop, "17.0.9")));

    const auto installed = download();
    ASSERT_TRUE(installed.ok()) << installed.error().full_description();
    for (const fs::path& path : left) EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    for (const fs::path& path : kept) EXPECT_EQ(test_support::read_all(path), "kept") << path;
}

// A disk mounted, or a folder bound, under a leftover's name is somebody else's, even when it bears
// the launcher's mark: it stays whole.
TEST_F(DownloadJavaTest, TheClearingLeavesWhatIsMountedUnderALeftoversName) {
    const fs::path on_disk = temp_dir() / "java_download-m1N2b3";
    const fs::path bound = java_dir() / ".download-17-b4V5c6";
    const fs::path source = dir_.path() / "players-folder";
    for (const fs::path& path : {on_disk, bound, source}) fs::create_directories(path);
    auto disk = test_support::ScopedMount::tmpfs(on_disk);
    if (const auto* reason = std::get_if<std::string>(&disk)) GTEST_SKIP() << *reason;
    auto binding = test_support::ScopedMount::bind(source, bound);
    if (const auto* reason = std::get_if<std::string>(&binding)) GTEST_SKIP() << *reason;
    for (const fs::path& path : {on_disk, bound}) {
        test_support::write_all(path / "world.dat", "kept");
        test_support::write_all(path / files::kStagingMarkName, files::kStagingMarkText);
    }
    packages_.offer("tar.gz", fmt::format("/zulu/{}.tar.gz", kTop), archive(ArchiveFormat::TarGz, fake_runtime_entries(kTop, "17.0.9")));

    const auto installed = download();
    ASSERT_TRUE(installed.ok()) << installed.error().full_description();
    for (const fs::path& path : {on_disk, bound}) EXPECT_EQ(test_support::read_all(path / "world.dat"), "kept") << path;
}

TEST_F(DownloadJavaTest, AnUnreachableServiceIsAConnectionFailure) {
    auto result = download_java("17", java_dir(), temp_dir(), progress_, {test_support::offline_url(""), "linux", "x64"}, {});
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(utils::is_connect_error(result.error()));
}

TEST_F(DownloadJavaTest, AStopDuringTheBodyEndsItAndChangesNothing) {
    const std::string bytes = test_support::read_all(archive(ArchiveFormat::TarGz, fake_runtime_entries(kTop, "17.0.9")));
    server_.paused_body(fmt::format("/slow/{}.tar.gz", kTop), bytes.substr(0, bytes.size() / 2), 60s, bytes.substr(bytes.size() / 2));
    packages_.answer("tar.gz", R"([{"download_url":")" + server_.url(fmt::format("/slow/{}.tar.gz", kTop)) + R"("}])");
    const auto before = test_support::tree_snapshot(dir_.path());

    std::stop_source stop;
    std::optional<Result<JavaInstallation>> result;
    std::jthread worker([&] { result.emplace(download("17", stop.get_token())); });
    ASSERT_TRUE(test_support::eventually([&] { return bytes_counted(progress_.calls()) > 0; }));
    const auto stopped_at = std::chrono::steady_clock::now();
    stop.request_stop();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 5s);
    ASSERT_FALSE(result->ok());
    EXPECT_TRUE(result->error().is(runtime::RuntimeError::Cancelled));
    EXPECT_EQ(test_support::tree_snapshot(dir_.path()), before);
}

TEST_F(DownloadJavaTest, ABodyWithoutLengthIsCountedFromZero) {
    const std::string bytes = test_support::read_all(archive(ArchiveFormat::TarGz, fake_runtime_entries(kTop, "17.0.9")));
    server_.handle(fmt::format("/chunked/{}.tar.gz", kTop), [bytes](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", [bytes](std::size_t offset, httplib::DataSink& sink) {
            if (offset < bytes.size()) {
                sink.write(bytes.data() + offset, std::min<std::size_t>(1000, bytes.size() - offset));
            } else {
                sink.done();
            }
            return true;
        });
    });
    packages_.answer("tar.gz", R"([{"download_url":")" + server_.url(fmt::format("/chunked/{}.tar.gz", kTop)) + R"("}])");
    auto installed = download();
    ASSERT_TRUE(installed.ok()) << installed.error().full_description();
    const auto calls = progress_.calls();
    EXPECT_EQ(calls.front(), "set_length(0)");
    EXPECT_EQ(bytes_counted(calls), bytes.size());
}

TEST_F(DownloadJavaTest, TwoDownloadsOfOneVersionDoNotInterleave) {
    packages_.offer("tar.gz", fmt::format("/zulu/{}.tar.gz", kTop), archive(ArchiveFormat::TarGz, fake_runtime_entries(kTop, "17.0.9")));
    test_support::RecordingProgress other_progress;
    std::optional<Result<JavaInstallation>> first, second;
    {
        std::jthread a([&] { first.emplace(download()); });
        std::jthread b([&] { second.emplace(download_java("17", java_dir(), temp_dir(), other_progress, service(), {})); });
    }
    ASSERT_TRUE(first->ok()) << first->error().full_description();
    ASSERT_TRUE(second->ok()) << second->error().full_description();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(java_dir())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"17"});
    EXPECT_TRUE(fs::exists(java_dir() / "17" / "lib" / "modules"));
}

// The real thing, once per archive type: a runtime made by jlink at build time, packed, served,
// unpacked, probed and run.
TEST_F(DownloadJavaTest, RealJavaRuntimeOverTarGzAndZip) {
    for (const ArchiveFormat format : {ArchiveFormat::TarGz, ArchiveFormat::Zip}) {
        const std::string type = format == ArchiveFormat::TarGz ? "tar.gz" : "zip";
        SCOPED_TRACE(type);
        test_support::write_all(java_dir() / "17" / "old.txt", "from the old runtime");
        packages_.answer("tar.gz", "[]");
        packages_.offer(type, fmt::format("/real/{}.{}", kTop, type), archive(format, test_support::tree_entries(TEST_JAVA_RUNTIME, kTop)));
        auto installed = download();
        ASSERT_TRUE(installed.ok()) << installed.error().full_description();
        EXPECT_EQ(installed->path, java_dir() / "17" / "bin" / "java");
        EXPECT_TRUE(installed->version.starts_with("17.")) << installed->version;
        EXPECT_FALSE(fs::exists(java_dir() / "17" / "old.txt"));
        EXPECT_TRUE(check_java("17", installed->path, {}));
        EXPECT_TRUE(fs::is_empty(temp_dir()));
    }
}

TEST(JavaProbe, RealJavaOfThisMachine) {
    const auto installation = get_installation(SYSTEM_JAVA, {});
    ASSERT_TRUE(installation.has_value());
    EXPECT_TRUE(installation->version.starts_with("17.")) << installation->version;
    EXPECT_TRUE(does_match(*installation, "17"));
    EXPECT_FALSE(does_match(*installation, "8"));
}

TEST(GetArchiveDirName, IsTheLastPathSegmentWithoutItsExtension) {
    struct Case {
        std::string url;
        std::string type;
        std::optional<std::string> name;  // nothing: the call fails
    };
    const Case cases[] = {
        {"https://cdn.azul.com/zulu/bin/zulu17.46.19-ca-jre17.0.9-macosx_x64.tar.gz", "tar.gz", "zulu17.46.19-ca-jre17.0.9-macosx_x64"},
        {"https://cdn.azul.com/zulu/bin/zulu17.zip?sig=a/b.zip#frag", "zip", "zulu17"},
        {"https://h/zulu%2017%2F.tar.gz", "tar.gz", "zulu%2017%2F"},
        {"https://h/dir/", "tar.gz", std::nullopt},
        {"https://h", "tar.gz", std::nullopt},
        {"https://h/a.zip", "tar.gz", std::nullopt},
        {"https://h/.tar.gz", "tar.gz", std::nullopt},
        {"https://h/...tar.gz", "tar.gz", std::nullopt},
        {"not a url", "tar.gz", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto name = get_archive_dir_name(c.url, c.type);
        EXPECT_EQ(name.ok(), c.name.has_value()) << (name.ok() ? *name : name.error().full_description());
        if (name.ok() && c.name) {
            EXPECT_EQ(*name, *c.name);
        }
    }
    EXPECT_TRUE(get_archive_dir_name("https://h/dir/", "tar.gz").error().is(JavaDownloadError::NoFileExtensionInURL));
}

TEST(GetJavaDownloadParams, AsksForTheLatestJreOfTheMajorVersion) {
    EXPECT_EQ(get_java_download_params({"https://api.azul.com", "macos", "x64"}, "8", "zip"),
              "java_version=8&os=macos&arch=x64&archive_type=zip&java_package_type=jre&javafx_bundled=false&latest=true&release_status=ga");
}

}  // namespace
}  // namespace shared::java
