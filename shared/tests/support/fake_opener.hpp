#pragma once

// A stand-in for the system's URL opener: an executable named "xdg-open" first on PATH that
// records the arguments of every call (one file per call, written whole before it appears) and
// then exits with a status the test chooses.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

class FakeOpener {
public:
    explicit FakeOpener(int exit_status = 0) {
        std::filesystem::create_directories(bin_ / "calls");
        const auto script = bin_ / "xdg-open";
        {
            std::ofstream out(script);
            out << "#!/bin/sh\n"
                   "PATH=/usr/bin:/bin\n"  // whatever PATH the test gave the launcher
                   "calls='" << (bin_ / "calls").string() << "'\n"
                   "record=\"$calls/.call-$$\"\n"
                   ": > \"$record\"\n"
                   "for argument in \"$@\"; do printf '%s\\0' \"$argument\" >> \"$record\"; done\n"
                   "mv \"$record\" \"$calls/call-$$\"\n"
                   "exit " << exit_status << "\n";
        }
        ::chmod(script.c_str(), 0755);
    }

    // Every call so far: its arguments, in order.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> result;
        for (const auto& entry : std::filesystem::directory_iterator(bin_ / "calls")) {
            if (entry.path().filename().string().starts_with(".")) continue;
            std::vector<std::string> arguments;
            const std::string content = read_all(entry.path());
            for (std::size_t start = 0; start < content.size();) {
                const auto end = content.find('\0', start);
                arguments.push_back(content.substr(start, end - start));
                start = end + 1;
            }
            result.push_back(std::move(arguments));
        }
        return result;
    }

    // Waits until `count` calls have been recorded.
    bool wait_for_calls(std::size_t count) const {
        return eventually([&] { return calls().size() >= count; });
    }

private:
    TempDir dir_;
    std::filesystem::path bin_ = dir_ / "bin";
    ScopedEnv path_{"PATH", bin_.string() + ":" + (std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin")};
};

}  // namespace test_support
