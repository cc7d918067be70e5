#include "self_update/install.hpp"

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace launcher::self_update {
namespace {

namespace fs = std::filesystem;
using test_support::read_all;

shared::Status cannot_exchange(const fs::path&, const fs::path&) { return shared::Error::from_errno(EINVAL); }
shared::Status refused(const fs::path&, const fs::path&) { return shared::Error::from_errno(EACCES); }

// The new copy takes the installed one's place in one step, or by two renames where the file
// system cannot exchange directories; the previous copy ends up in the staging directory. A move
// that fails leaves the installed copy where it was.
TEST(InstallNewCopy, PutsTheNewCopyInPlaceAndThePreviousOneInTheStagingDirectory) {
    struct Case {
        const char* name;
        ExchangeDirs exchange;
        bool new_copy_there;
        const char* installed_after;
        const char* previous_at;  // in the staging directory; none when the installed copy stayed
    };
    const Case cases[] = {
        {"exchanged", shared::platform::exchange_paths, true, "new", "update"},
        {"renamed", cannot_exchange, true, "new", "previous"},
        {"renamed, but the new copy is gone", cannot_exchange, false, "old", nullptr},
        {"exchange refused", refused, true, "old", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir root;
        const fs::path installed = root / "sorvel_launcher";
        const fs::path staging = root / ".sorvel_launcher_update-q1w2e3";
        fs::create_directories(installed);
        test_support::write_all(installed / "which", "old");
        fs::create_directories(staging);
        if (c.new_copy_there) {
            fs::create_directories(staging / "update");
            test_support::write_all(staging / "update/which", "new");
        }

        const shared::Status done = install_new_copy(installed, staging / "update", c.exchange);

        EXPECT_EQ(done.ok(), c.previous_at != nullptr);
        EXPECT_EQ(read_all(installed / "which"), c.installed_after);
        if (c.previous_at != nullptr) {
            EXPECT_EQ(read_all(staging / c.previous_at / "which"), "old");
        } else {
            EXPECT_FALSE(fs::exists(staging / "previous"));
        }
    }
}

}  // namespace
}  // namespace launcher::self_update
