#pragma once

// Stand-ins for java executables: shell scripts that print a given text on standard error, as
// "java -version" does, and exit with a given status, optionally after a pause.

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/archive_writer.hpp"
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

// The entries of a small runtime below the directory `top` whose java reports `version`.
inline std::vector<ArchiveEntry> fake_runtime_entries(const std::string& top, std::string_view version) {
    return {
        ArchiveEntry::directory(top + "/"),
        ArchiveEntry::directory(top + "/bin/"),
        ArchiveEntry::file(top + "/bin/java", fake_java_script(reporting(version)), 0755),
        ArchiveEntry::directory(top + "/lib/"),
        ArchiveEntry::file(top + "/lib/modules", "the class library"),
        ArchiveEntry::symlink(top + "/release", "lib/modules"),
    };
}

// A script that writes its pid to `pid_file` and then hangs, never reporting a version.
inline FakeJava hanging(const std::filesystem::path& pid_file) {
    return {"java version \"17\"", 0, "echo $$ > '" + pid_file.string() + "'; exec sleep 100"};
}

// The pid a hanging script wrote, 0 while it has not.
inline pid_t written_pid(const std::filesystem::path& pid_file) {
    const std::string text = read_all(pid_file);
    return text.empty() || text.back() != '\n' ? 0 : std::stoi(text);
}

// Whether the process is gone for good: reaped, not even a zombie left.
inline bool reaped(pid_t pid) {
    errno = 0;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace test_support
