/*
 * Runs check_apart_from_player_files on one installed copy against a table of player directories
 * that coincide with it, lie inside it, contain it or stand apart. A refusal is compared word for
 * word, with the middle part taken from the case.
 */
#include "self_update/player_files.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "self_update/replace_launcher.hpp"
#include "support/temp_dir.hpp"

namespace launcher::self_update {
namespace {

namespace fs = std::filesystem;

// An installed copy and the player's directories in every relation, the paths compared with their
// links resolved: the update is refused wherever one holds the other.
TEST(PlayerFiles, AnInstalledCopyThatIsHoldsOrLiesInAPlayersDirectoryIsRefused) {
    test_support::TempDir root;
    // Resolved first, since the temporary path may itself run through a link; the expected
    // messages are built from home and must match resolved paths.
    const fs::path home = fs::canonical(root.path());
    const fs::path installed = home / "share" / "sorvel_launcher";
    fs::create_directories(installed);
    fs::create_directories(home / "apps");
    // Gives the installed copy a second spelling, linked/sorvel_launcher, which a comparison of
    // the unresolved paths would take for another place.
    fs::create_directory_symlink(home / "share", home / "linked");
    struct Case {
        const char* name;
        std::vector<PlayerDir> dirs;
        std::string where;  // in the refusal; empty: apart
    };
    // Where two directories are given and one is refused, it is the second, so the check may not
    // stop at the first. For the sibling, sorvel_launcher2 begins with the text of the installed
    // path without lying inside it, so paths must be compared by whole components.
    const std::vector<Case> cases = {
        {"the data directory itself", {{"data directory", installed}}, "is also the data directory"},
        {"the data directory through a link", {{"data directory", home / "linked" / "sorvel_launcher"}}, "is also the data directory"},
        {"a launcher directory inside it, not made yet",
         {{"data directory", home / "data"}, {"launcher directory", installed / "games"}},
         "holds the launcher directory \"" + (installed / "games").string() + "\""},
        {"inside the assets directory", {{"assets directory", home / "share"}}, "lies inside the assets directory \"" + (home / "share").string() + "\""},
        {"a sibling whose name begins with its name", {{"data directory", home / "share" / "sorvel_launcher2"}}, ""},
        {"elsewhere", {{"data directory", home / "apps"}, {"launcher directory", home / "apps" / "games"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const shared::Status checked = check_apart_from_player_files(installed, c.dirs);
        if (c.where.empty()) {
            // The streamed text is evaluated only when the expectation fails, so error() is not
            // called on a successful status.
            EXPECT_TRUE(checked.ok()) << checked.error().full_description();
            continue;
        }
        ASSERT_FALSE(checked.ok());
        EXPECT_TRUE(checked.error().is(ReplaceError::HoldsPlayerFiles));
        EXPECT_EQ(checked.error().full_description(),
                  "The launcher's directory \"" + installed.string() + "\" " + c.where +
                      ", and an update replaces the launcher's directory as a whole: not updating, so that nothing of the player's "
                      "moves. To let the launcher update itself, move it into a directory named \"sorvel_launcher\" of its own, apart "
                      "from the player's files");
    }
}

}  // namespace
}  // namespace launcher::self_update
