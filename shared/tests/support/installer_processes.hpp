#pragma once

// The processes of the fake installer's "sleep" run, which writes "<installer pid> <child pid>\n"
// to "installer-pids.txt" in its work directory before it sleeps.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "support/temp_dir.hpp"

namespace test_support {

struct InstallerPids {
    std::string installer;
    std::string child;
};

// The two pids once the installer has written them.
inline std::optional<InstallerPids> installer_pids(const std::filesystem::path& work_dir) {
    const std::string text = read_all(work_dir / "installer-pids.txt");
    if (!text.ends_with("\n")) return std::nullopt;
    std::istringstream in(text);
    InstallerPids pids;
    in >> pids.installer >> pids.child;
    return pids;
}

// Whether a process is gone (a zombie waiting for its new parent counts as gone).
inline bool process_gone(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    if (!stat) return true;
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto end_of_name = content.rfind(')');
    return end_of_name != std::string::npos && content.compare(end_of_name + 2, 1, "Z") == 0;
}

}  // namespace test_support
