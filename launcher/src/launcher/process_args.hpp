#pragma once

// Filling the argument templates of version documents.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "version/arguments.hpp"

namespace launcher::launcher {

// The values of the "${key}" placeholders of the templates.
using LaunchVariables = std::map<std::string, std::string, std::less<>>;

// `text` with every "${key}" of a known key replaced by its value, in one pass from left to right:
// a value is never scanned again, so a value that looks like a placeholder stays as it is.
// Placeholders of unknown keys stay too.
std::string substitute_variables(std::string_view text, const LaunchVariables& variables);

// The arguments the templates stand for on `os` and `arch`: a plain template gives itself, a
// conditional one its value or values when its rules hold (an empty rule list never does) and
// nothing otherwise; every text then has its placeholders filled.
std::vector<std::string> process_args(const std::vector<shared::version::VariableArgument>& templates,
                                      const LaunchVariables& variables, std::string_view os, std::string_view arch);

}  // namespace launcher::launcher
