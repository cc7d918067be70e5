#pragma once

#include <string>
#include <vector>

namespace shared::process {

// A child's environment: the launcher's own with `extra` ("NAME=value") added, an entry of the same
// name replaced; null-terminated, pointing into the environment and into `extra`, which must
// outlive it.
std::vector<char*> environment_with(const std::vector<std::string>& extra);

}  // namespace shared::process
