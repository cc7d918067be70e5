/*
 * Follows staging directories on a real file system, from creation with a locked mark file to
 * removal, keeping, hand-over or a later sweep. The mark says whose directory it is and the lock
 * says whether work still uses it, so a leftover is one with a mark and no lock. The sweep test
 * sets one true leftover among look-alikes, then compares both the disk and the log with what each
 * should give.
 */
#include "files/staging_dir.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "logs/logs.hpp"
#include "support/temp_dir.hpp"

namespace shared::files {
namespace {

namespace fs = std::filesystem;
using shared::logs::Level;
using shared::logs::LogCapture;
using test_support::read_all;
using test_support::write_all;

constexpr std::string_view kPrefix = ".work-";

// Opens the mark anew and tries for the lock without waiting. A flock belongs to the open file
// description, so even a hold by this same process conflicts. False can also mean that the mark is
// missing or could not be opened.
bool locked_by_another(const fs::path& dir) {
    FileDescriptor mark(::open((dir / kStagingMarkName).c_str(), O_RDONLY | O_CLOEXEC));
    return mark.valid() && ::flock(mark.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// A new staging directory bears the mark, held while its object lives; it goes with the object,
// or stays where the work keeps it or hands it on, its lock let go of either way.
TEST(StagingDir, IsMarkedAndHeldForItsLifeThenRemovedOrKept) {
    test_support::TempDir root;
    fs::path removed;
    {
        auto dir = StagingDir::create(root.path(), kPrefix).value();
        removed = dir.path();
        EXPECT_TRUE(removed.filename().native().starts_with(kPrefix));
        EXPECT_EQ(read_all(removed / kStagingMarkName), kStagingMarkText);
        EXPECT_TRUE(locked_by_another(removed));
        // Leaves more than the mark inside, so removal has to cope with a directory that holds
        // other content.
        write_all(removed / "file", "work");
    }
    EXPECT_FALSE(fs::exists(removed));

    auto kept = StagingDir::create(root.path(), kPrefix).value();
    const fs::path kept_path = kept.path();
    kept.keep();
    // Asked while the object still lives: keep itself gives up the lock, not the destructor.
    EXPECT_FALSE(locked_by_another(kept_path));

    auto handed = StagingDir::create(root.path(), kPrefix).value();
    const fs::path handed_path = handed.path();
    {
        // From here the lock lives with hold, and the end of this scope releases it but leaves the
        // directory.
        const StagingHold hold = std::move(handed).detach();
        EXPECT_EQ(hold.path, handed_path);
        EXPECT_TRUE(locked_by_another(handed_path));
    }
    EXPECT_FALSE(locked_by_another(handed_path));
    // A missing mark would also have read as unlocked, so these checks show that the locks went
    // and the marks stayed.
    EXPECT_TRUE(fs::exists(kept_path / kStagingMarkName));
    EXPECT_TRUE(fs::exists(handed_path / kStagingMarkName));
}

// A sweep takes only what bears the launcher's mark and nobody holds: the rest stays, and the log
// says why.
TEST(StagingLeftovers, OnlyWhatBearsTheMarkAndNobodyHoldsIsRemoved) {
    test_support::TempDir root;
    const fs::path parent = root / "parent";
    fs::create_directories(parent);

    auto left = StagingDir::create(parent, kPrefix).value();
    write_all(left.path() / "file", "left");
    const fs::path left_path = left.path();
    // Imitates an interrupted work: the mark remains and nobody holds it.
    left.keep();
    auto live = StagingDir::create(parent, kPrefix).value();
    write_all(live.path() / "file", "live");

    struct Kept {
        const char* what;
        fs::path path;
        std::function<void(const fs::path&)> make;
        // Left empty where the test expects no particular log line.
        std::string why;  // in the log line that leaves it
    };
    const auto players = [](const fs::path& dir) {
        fs::create_directories(dir / "saves");
        write_all(dir / "saves/level.dat", "the player's");
    };
    const std::string unmarked = "it bears no mark of the launcher's, so it is not the launcher's to remove";
    const std::vector<Kept> kept{
        {"a folder named like one", parent / ".work-abc123", players, unmarked},
        {"a mark of other words", parent / ".work-other1",
         [&](const fs::path& dir) {
             players(dir);
             write_all(dir / kStagingMarkName, "my notes\n");
         },
         unmarked},
        {"a link at the mark's name", parent / ".work-link01",
         [&](const fs::path& dir) {
             players(dir);
             // Read through the link, the mark would have the right text and a held lock; the
             // expected reason shows that the link itself does not count as a mark.
             fs::create_symlink(live.path() / kStagingMarkName, dir / kStagingMarkName);
         },
         unmarked},
        {"a file named like one", parent / ".work-file01", [](const fs::path& path) { write_all(path, "the player's"); }, ""},
        {"a link named like one", parent / ".work-to-left",
         [&](const fs::path& path) { fs::create_directory_symlink(left_path, path); }, ""},
        {"one a live work holds", live.path(), [](const fs::path&) {}, "work in progress holds it"},
    };
    // Runs after left and live exist, since two of the rows link to them.
    for (const Kept& k : kept) k.make(k.path);
    // Looks at the link itself: the one to left_path dangles after the sweep, and a check that
    // follows it would call it gone.
    const auto still_there = [](const fs::path& path) { return fs::exists(fs::symlink_status(path)); };

    LogCapture capture;
    clear_staging_leftovers(parent, kPrefix, "test work");
    EXPECT_FALSE(fs::exists(left_path));
    const std::vector<std::string> infos = capture.messages(Level::Info);
    EXPECT_NE(std::find(infos.begin(), infos.end(), "Removing what an interrupted test work left: \"" + left_path.string() + "\""),
              infos.end());
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.what);
        EXPECT_TRUE(still_there(k.path));
        // Skips the rows without a saves folder, including the plain file and the dangling link,
        // for which this is simply false.
        if (fs::is_directory(fs::symlink_status(k.path / "saves"))) {
            EXPECT_EQ(read_all(k.path / "saves/level.dat"), "the player's");
        }
        if (k.why.empty()) continue;
        EXPECT_NE(std::find(infos.begin(), infos.end(), "Leaving \"" + k.path.string() + "\": " + k.why), infos.end());
    }
    EXPECT_EQ(read_all(live.path() / "file"), "live");
    // The sweep must not loosen a lock it merely tested.
    EXPECT_TRUE(locked_by_another(live.path()));
}

}  // namespace
}  // namespace shared::files
