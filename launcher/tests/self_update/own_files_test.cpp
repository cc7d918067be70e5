/*
 * Builds small launcher copies in temporary directories and checks which of them count as the
 * launcher's alone, so that an update may replace them. The tests change a Copy on disk and pass
 * it to refusal(), which turns the verdict of check_only_own_files into text, empty when the copy
 * is accepted. The last two tests turn to the list itself: what record_own_files writes must
 * satisfy that same check and survive parsing and formatting, and a malformed line must spoil the
 * whole list.
 */
#include "self_update/own_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "support/scoped_mount.hpp"
#include "support/temp_dir.hpp"

namespace launcher::self_update {
namespace {

namespace fs = std::filesystem;
using test_support::write_all;

// Parent directories are made on the way, so a case can name a nested path such as
// games/saves/w/level.dat in one call.
void put(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    write_all(path, content);
}

// An installed copy: its directory, named as the launcher installs it, and the program in it.
struct Copy {
    // Must stay the first member: dir is initialised from root and executable from dir, in the
    // order of declaration.
    test_support::TempDir root;
    fs::path dir = root / "sorvel_launcher";
    fs::path executable = dir / "sorvel-launcher";

    // Writing the program also creates dir, so a fresh copy holds exactly one entry and no list.
    Copy() { put(executable, "the program"); }
    void list(std::string_view text) const { write_all(dir / kOwnFilesListName, text); }
};

// Returns the full refusal, or an empty string for a copy that may be replaced. Every refusal must
// be a ForeignEntry, even one caused by an unreadable list, for which parse_own_files itself
// reports DamagedList.
std::string refusal(const Copy& copy) {
    const shared::Status checked = check_only_own_files(copy.dir, copy.executable);
    if (checked) return "";
    EXPECT_TRUE(checked.error().is(OwnFilesError::ForeignEntry)) << checked.error().full_description();
    return checked.error().full_description();
}

// Only a copy whose every entry is the launcher's may be replaced; otherwise the refusal names the
// first entry that is not.
TEST(OwnFiles, AnInstalledCopyIsReplaceableOnlyWhenEveryEntryIsTheLaunchersOwn) {
    // One entry a line: f for a file, d for a directory, l for a link, then the path relative to
    // the copy. The directory lib needs a line of its own besides those of its contents.
    const std::string listed_lib = "f sorvel-launcher\nd lib\nf lib/libgame.so.1\nl lib/libgame.so\n";
    // Creates exactly what listed_lib names beyond the program, so whatever a case adds afterwards
    // is the only foreign entry.
    const auto with_lib = [](const Copy& copy) {
        put(copy.dir / "lib/libgame.so.1", "library");
        fs::create_symlink("libgame.so.1", copy.dir / "lib/libgame.so");
    };
    struct Case {
        const char* what;
        std::function<void(const Copy&)> make;
        std::string named;  // in the refusal; empty: replaceable
    };
    const std::vector<Case> cases{
        {"the program alone, without a list", [](const Copy&) {}, ""},
        {"what its list names",
         [&](const Copy& copy) {
             with_lib(copy);
             copy.list(listed_lib);
         },
         ""},
        {"a list that leaves out the program itself", [](const Copy& copy) { copy.list("d lib\n"); }, ""},
        {"a world beside the program, without a list", [](const Copy& copy) { put(copy.dir / "games/saves/w/level.dat", "world"); },
         "holds \"games\", which is not one of the launcher's files"},
        {"the data directory's files", [](const Copy& copy) { put(copy.dir / "config.json", "{}"); },
         "holds \"config.json\", which is not one of the launcher's files"},
        {"a Java runtime beside what the list names",
         [&](const Copy& copy) {
             with_lib(copy);
             copy.list(listed_lib);
             // The refusal names the topmost unlisted entry, "jre", and not the file deep inside
             // it.
             put(copy.dir / "jre/bin/java", "java");
         },
         "holds \"jre\", which is not one of the launcher's files"},
        {"a player's file in a listed directory",
         [&](const Copy& copy) {
             with_lib(copy);
             copy.list(listed_lib);
             // A line for a directory covers the directory alone: "d lib" does not make
             // lib/notes.txt the launcher's.
             put(copy.dir / "lib/notes.txt", "notes");
         },
         "holds \"lib/notes.txt\", which is not one of the launcher's files"},
        {"a link where the list has a file",
         [&](const Copy& copy) {
             // with_lib is not used here, because the link has to stand where the library file
             // would be. Its target is never created, so the link itself must be judged and not
             // what it points to.
             copy.list(listed_lib);
             fs::create_directories(copy.dir / "lib");
             fs::create_symlink(copy.root / "elsewhere", copy.dir / "lib/libgame.so.1");
         },
         "holds \"lib/libgame.so.1\" as a link, where the launcher has a file"},
        {"a FIFO", [](const Copy& copy) { ASSERT_EQ(::mkfifo((copy.dir / "pipe").c_str(), 0600), 0); },
         "holds \"pipe\", which is neither a file, a directory nor a link"},
        {"a list that does not parse",
         [](const Copy& copy) {
             // The games directory is foreign too, yet the expected refusal is about the list: a
             // list that cannot be read is reported ahead of any entry.
             put(copy.dir / "games/level.dat", "world");
             copy.list("f sorvel-launcher\nf ../games\n");
         },
         "carries a list of the launcher's files that cannot be read"},
        {"a list that is a link",
         [](const Copy& copy) {
             // The text is well formed, so being a link is what makes this list unacceptable.
             put(copy.root / "list.txt", "f games\n");
             fs::create_symlink(copy.root / "list.txt", copy.dir / kOwnFilesListName);
         },
         "carries a list of the launcher's files that cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Copy copy;
        // An ASSERT that fails inside make leaves only that callback; the checks below still run
        // for the case.
        c.make(copy);
        const std::string refused = refusal(copy);
        if (c.named.empty()) {
            EXPECT_EQ(refused, "");
            continue;
        }
        EXPECT_NE(refused.find("The launcher's directory \"" + copy.dir.string() + "\" " + c.named), std::string::npos) << refused;
        EXPECT_NE(refused.find("move what is not the launcher's out of it, or the launcher into a directory named \"sorvel_launcher\" that "
                               "holds nothing else"),
                  std::string::npos)
            << refused;
    }
}

// What is mounted is the player's, whatever the list says: a disk at a listed directory, or the
// copy's directory itself bound from elsewhere (the data directory, say).
TEST(OwnFiles, AMountAtOrBelowTheCopyIsRefused) {
    const Copy below;
    // With saves listed as a directory, the mount is the only ground left for a refusal.
    below.list("d saves\n");
    fs::create_directories(below.dir / "saves");
    auto disk = test_support::ScopedMount::tmpfs(below.dir / "saves");
    // A string in place of the mount is the reason there is none, and the test is then skipped.
    if (const auto* reason = std::get_if<std::string>(&disk)) GTEST_SKIP() << *reason;
    EXPECT_NE(refusal(below).find("holds \"saves\", where another file system is mounted"), std::string::npos);

    const Copy at;
    const fs::path data_dir = at.root / "data";
    // The bound directory holds the program and nothing else, so its contents alone would be
    // accepted and only the mount can be refused.
    put(data_dir / "sorvel-launcher", "the program");
    auto binding = test_support::ScopedMount::bind(data_dir, at.dir);
    if (const auto* reason = std::get_if<std::string>(&binding)) GTEST_SKIP() << *reason;
    EXPECT_NE(refusal(at).find("\"" + at.dir.string() + "\" is itself a mount point"), std::string::npos);
}

// The list an update writes into the copy it unpacked names everything there, so that copy can be
// replaced in turn; it reads back as written.
TEST(OwnFiles, TheRecordedListLetsTheNextUpdateReplaceTheCopy) {
    const Copy copy;
    put(copy.dir / "lib/deep/libgame.so.1", "library");
    fs::create_symlink("deep/libgame.so.1", copy.dir / "lib/libgame.so");
    // This old list names a missing file and nothing under lib. Were it left in place, the check
    // below would refuse lib.
    copy.list("f stale\n");
    ASSERT_TRUE(record_own_files(copy.dir).ok());
    EXPECT_EQ(refusal(copy), "");

    auto entries = parse_own_files(test_support::read_all(copy.dir / kOwnFilesListName)).value();
    // Sorted so that the comparison does not depend on the order in which the entries were
    // recorded. The list file is not among the five expected entries, although one already lay
    // there during recording.
    std::sort(entries.begin(), entries.end(), [](const OwnEntry& a, const OwnEntry& b) { return a.path < b.path; });
    EXPECT_EQ(entries, (std::vector<OwnEntry>{{"lib", EntryKind::Directory},
                                              {"lib/deep", EntryKind::Directory},
                                              {"lib/deep/libgame.so.1", EntryKind::File},
                                              {"lib/libgame.so", EntryKind::Link},
                                              {"sorvel-launcher", EntryKind::File}}));
    EXPECT_EQ(parse_own_files(format_own_files(entries)).value(), entries);
}

TEST(OwnFiles, ALineOfAnotherFormDamagesTheList) {
    // In turn: an unknown kind, no path (twice), no space after the kind, an absolute path, an
    // empty component, a "." component, ".." components and a trailing slash.
    for (const std::string line : {"x lib", "f", "f ", "flib", "f /etc/passwd", "f lib//a", "f ./a", "f a/../../b", "d lib/"}) {
        SCOPED_TRACE(line);
        const auto parsed = parse_own_files("f ok\n" + line + "\n");
        ASSERT_FALSE(parsed.ok());
        EXPECT_TRUE(parsed.error().is(OwnFilesError::DamagedList));
        EXPECT_NE(parsed.error().full_description().find("Line 2"), std::string::npos);
    }
}

}  // namespace
}  // namespace launcher::self_update
