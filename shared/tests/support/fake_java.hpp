#pragma once

// Stand-ins for java executables: shell scripts that print a given text on standard error, as
// "java -version" does, and exit with a given status, optionally after a pause.

#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_dir.hpp"

namespace test_support {

struct FakeJava {
    std::string stderr_text;
    int exit_code = 0;
    std::string before = "";  // shell commands run first, e.g. "sleep 100"
};

// The script's text: a here-document keeps the printed text as it is. Its own PATH, as tests
// change the launcher's.
inline std::string fake_java_script(const FakeJava& java) {
    return "#!/bin/sh\nPATH=/usr/bin:/bin\n" + java.before + "\ncat >&2 <<'END_OF_VERSION'\n" + java.stderr_text + "\nEND_OF_VERSION\nexit " +
           std::to_string(java.exit_code) + "\n";
}

// Writes the script at `path` (creating its directories) and makes it executable.
inline void write_fake_java(const std::filesystem::path& path, const FakeJava& java) {
    std::filesystem::create_directories(path.parent_path());
    write_all(path, fake_java_script(java));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
}

// What a runtime of that version writes for "-version".
inline FakeJava reporting(std::string_view version) {
    return {"openjdk version \"" + std::string(version) + "\" 2023-10-17\nOpenJDK Runtime Environment (build " + std::string(version) + ")"};
}

}  // namespace test_support
