#pragma once

#include <filesystem>

#include "config/runtime_config.hpp"
#include "support/temp_dir.hpp"
#include "utils/data_dirs.hpp"

namespace test_support {

// A launcher whose data directory ("config.json"), launcher directory and temporary directory all
// lie in one fresh temporary directory, for the life of the object.
struct LauncherDirs {
    TempDir home;
    ScopedEnv data_home{"XDG_DATA_HOME", (home / "share").string()};
    ScopedEnv temp{"TMPDIR", (home / "tmp").string()};
    launcher::config::Config config = [this] {
        launcher::config::Config initial;
        initial.data_dir = (home / "launcher").string();
        return initial;
    }();

    std::filesystem::path launcher_dir() const { return home / "launcher"; }
    // The program's own temporary directory below TMPDIR.
    static std::filesystem::path temp_dir() { return launcher::utils::get_temp_dir().value(); }
};

}  // namespace test_support
