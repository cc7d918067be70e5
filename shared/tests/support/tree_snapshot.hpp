#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "support/temp_dir.hpp"

namespace test_support {

// Everything below `root` as relative path -> what stands there (a file's permission bits and
// bytes, a directory's bits, a link's target), links not followed; equal snapshots mean the tree
// is byte for byte the same.
inline std::map<std::string, std::string> tree_snapshot(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> snapshot;
    if (!fs::exists(fs::symlink_status(root))) return snapshot;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string path = item.path().lexically_relative(root).string();
        const auto bits = std::to_string(static_cast<unsigned>(item.symlink_status().permissions() & fs::perms::mask));
        if (item.is_symlink()) {
            snapshot[path] = "link to " + fs::read_symlink(item.path()).string();
        } else if (item.is_directory()) {
            snapshot[path] = "dir " + bits;
        } else {
            snapshot[path] = "file " + bits + " " + read_all(item.path());
        }
    }
    return snapshot;
}

}  // namespace test_support
