#pragma once

#include <filesystem>

#include "error/result.hpp"

namespace launcher::utils {

// The per-user application-data directory joined with the data launcher name, without touching
// the disk. Fails with "Failed to get data directory" when the user's home is unknown.
shared::Result<std::filesystem::path> data_dir_path();

// The data directory: returned as it is when anything exists at its path, created otherwise
// ("Failed to create data directory").
shared::Result<std::filesystem::path> get_data_dir();

// The program's temporary directory: private to the user (mode 0700). It is created when missing;
// a symbolic link or a directory owned by someone else at its path is refused.
shared::Result<std::filesystem::path> get_temp_dir();

// get_temp_dir() for an explicit path (tests use their own).
shared::Result<std::filesystem::path> private_temp_dir(const std::filesystem::path& path);

}  // namespace launcher::utils
