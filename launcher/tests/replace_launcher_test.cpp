#include "launcher/replace_launcher.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process/child_process.hpp"
#include "support/archive_writer.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace launcher::launcher {
namespace {

namespace fs = std::filesystem;
using test_support::ArchiveEntry;
using test_support::read_all;
using test_support::TempDir;

constexpr const char* kProbe = "update_probe";

// The new copy's executable: a script that writes down how it was started ("<count>\n<args>...").
const std::string kStub =
    "#!/bin/sh\n"
    "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$STUB_RECORD.tmp\"\n"
    "mv \"$STUB_RECORD.tmp\" \"$STUB_RECORD\"\n";

std::vector<ArchiveEntry> new_copy() {
    return {ArchiveEntry::directory("update/"), ArchiveEntry::file(std::string("update/") + kProbe, kStub, 0755),
            ArchiveEntry::file("update/new.txt", "new")};
}

// Every name below `dir`, sorted, links not followed.
std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) out.push_back(entry.path().lexically_relative(dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

// A fake installed copy (the probe program and an old file) in a directory of the given name.
struct Replacement : ::testing::Test {
    TempDir root;
    fs::path record = root / "record.txt";
    fs::path archive_file = root / "archive.tar.gz";
    test_support::ScopedEnv archive_env{"UPDATE_PROBE_ARCHIVE", archive_file.string()};
    test_support::ScopedEnv record_env{"STUB_RECORD", record.string()};

    fs::path install(const std::string& name) {
        const fs::path dir = root / name;
        fs::create_directories(dir);
        fs::copy_file(UPDATE_PROBE_PATH, dir / kProbe);
        test_support::write_all(dir / "old.txt", "old");
        return dir;
    }

    struct Run {
        int code = -1;
        std::string output;
    };
    Run run(const fs::path& dir, const std::vector<ArchiveEntry>& entries, std::vector<std::string> arguments = {}) {
        test_support::write_all(archive_file, test_support::write_archive(entries));
        std::vector<std::string> argv{(dir / kProbe).string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const fs::path output = root / "probe-output.txt";
        using shared::process::Output;
        auto child = shared::process::spawn(argv, {.stdout_to = Output::file(output), .stderr_to = Output::to_stdout()});
        EXPECT_TRUE(child);
        const auto status = child->wait();
        return {status->code.value_or(-1), read_all(output)};
    }

    std::string recorded() {
        EXPECT_TRUE(test_support::eventually([&] { return fs::exists(record); }));
        return read_all(record);
    }

    void expect_no_work_directories() {
        EXPECT_FALSE(fs::exists(fs::symlink_status(root / ".sorvel_launcher_update")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(root / ".sorvel_launcher_backup")));
    }
};

TEST_F(Replacement, SwapsTheInstalledCopyAndRestartsWithTheSameArguments) {
    struct Case {
        std::vector<std::string> arguments;
        std::string recorded;
    };
    for (const Case& c : {Case{{"--launch"}, "1\n--launch\n"}, Case{{}, "0\n"}}) {
        SCOPED_TRACE(c.recorded);
        const fs::path dir = install("sorvel_launcher");
        fs::remove(record);

        const Run probe = run(dir, new_copy(), c.arguments);

        EXPECT_EQ(probe.code, 0) << probe.output;
        EXPECT_EQ(recorded(), c.recorded);
        EXPECT_EQ(names(dir), (std::vector<std::string>{"new.txt", kProbe}));
        EXPECT_EQ(read_all(dir / kProbe), kStub);
        expect_no_work_directories();
        fs::remove_all(dir);
    }
}

TEST_F(Replacement, ClearsLeftoversOfAnEarlierRunFirst) {
    const fs::path dir = install("sorvel_launcher");
    for (const char* leftover : {".sorvel_launcher_update/update/stale.txt", ".sorvel_launcher_backup/stale.txt"}) {
        fs::create_directories((root / leftover).parent_path());
        test_support::write_all(root / leftover, "stale");
    }
    const Run probe = run(dir, new_copy(), {"--launch"});
    EXPECT_EQ(probe.code, 0) << probe.output;
    EXPECT_EQ(names(dir), (std::vector<std::string>{"new.txt", kProbe}));
    expect_no_work_directories();
    EXPECT_EQ(recorded(), "1\n--launch\n");
}

TEST_F(Replacement, RefusesACopyThatIsNotInstalledAndMovesNothing) {
    const fs::path dir = install("build");
    const Run probe = run(dir, new_copy());
    EXPECT_EQ(probe.code, 10);
    EXPECT_NE(probe.output.find("Invalid bundle directory: \"" + dir.string() + "\""), std::string::npos) << probe.output;
    EXPECT_EQ(names(root.path()), (std::vector<std::string>{"archive.tar.gz", "build", "build/old.txt", "build/update_probe",
                                                            "probe-output.txt"}));
}

TEST_F(Replacement, AnArchiveWithoutTheNewCopyLeavesTheOldOneInPlace) {
    struct Case {
        const char* name;
        std::vector<ArchiveEntry> entries;
    };
    const std::vector<Case> cases = {
        {"no update directory", {ArchiveEntry::file("sorvel_launcher/update_probe", kStub, 0755)}},
        {"no executable in it", {ArchiveEntry::file("update/other", kStub, 0755)}},
        {"update is a file", {ArchiveEntry::file("update", kStub, 0755)}},
        {"escaping through a link",
         {ArchiveEntry::symlink("update", ".."), ArchiveEntry::file(std::string("update/sorvel_launcher/") + kProbe, kStub, 0755)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = install("sorvel_launcher");
        const std::string probe_bytes = read_all(dir / kProbe);

        const Run probe = run(dir, c.entries);

        EXPECT_EQ(probe.code, 10) << probe.output;
        EXPECT_EQ(names(dir), (std::vector<std::string>{"old.txt", kProbe}));
        EXPECT_EQ(read_all(dir / kProbe), probe_bytes);
        expect_no_work_directories();
        EXPECT_FALSE(fs::exists(record));
        fs::remove_all(dir);
    }
}

TEST_F(Replacement, EntriesLeavingTheStagingDirectoryAreSkipped) {
    const fs::path dir = install("sorvel_launcher");
    std::vector<ArchiveEntry> entries = new_copy();
    entries.push_back(ArchiveEntry::file("../escaped", "x"));
    entries.push_back(ArchiveEntry::file("update/../../escaped-too", "x"));
    const Run probe = run(dir, entries);
    EXPECT_EQ(probe.code, 0) << probe.output;
    EXPECT_EQ(recorded(), "0\n");
    EXPECT_FALSE(fs::exists(root / "escaped"));
    EXPECT_FALSE(fs::exists(root / "escaped-too"));
}

TEST(SwapIn, PutsTheOldCopyBackWhenTheNewOneCannotMoveIn) {
    TempDir root;
    fs::create_directories(root / "installed");
    test_support::write_all(root / "installed/old.txt", "old");

    const shared::Status swapped = swap_in(root / "installed", root / "missing", root / "backup");

    ASSERT_FALSE(swapped);
    EXPECT_EQ(swapped.error().system_code(), std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(read_all(root / "installed/old.txt"), "old");
    EXPECT_FALSE(fs::exists(root / "backup"));
}

}  // namespace
}  // namespace launcher::launcher
