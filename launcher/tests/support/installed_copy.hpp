#pragma once

// An installed copy for the updater tests that run inside the test program: the replacement takes
// its executable for the running one. Its directory bears the installed copy's name, so an update
// is downloaded and staged beside it; a build tree (the test program's own place) is refused
// before anything is downloaded.

#include <filesystem>

#include "support/temp_dir.hpp"

namespace test_support {

struct InstalledCopy {
    TempDir root;
    std::filesystem::path dir = root / "sorvel_launcher";
    std::filesystem::path executable = dir / "launcher";

    InstalledCopy() {
        std::filesystem::create_directories(dir);
        write_all(executable, "the old copy");
    }
};

}  // namespace test_support
