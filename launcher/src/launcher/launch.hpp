#pragma once

// The game's command line, built from an instance's version documents, the configuration and the
// account, and the start of the game's Java process.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "auth/settings.hpp"
#include "auth/user_info.hpp"
#include "config/runtime_config.hpp"
#include "error/result.hpp"
#include "process/child_process.hpp"
#include "version/complete_version_metadata.hpp"

namespace launcher::launcher {

// The game's output, both streams, in the launcher's logs directory; each start replaces it.
inline constexpr std::string_view kGameLogName = "latest_minecraft_launch.log";

struct LaunchCommand {
    std::string java;                         // the program
    std::vector<std::string> jvm_arguments;   // agent, fixed options, memory, then the documents' templates
    std::string main_class;
    std::vector<std::string> game_arguments;
    std::filesystem::path instance_dir;       // the game's working directory
    std::filesystem::path launcher_dir;       // its "logs" directory receives the game log

    // The whole vector the process gets: java, the JVM arguments, the main class, the game arguments.
    std::vector<std::string> argv() const;
};

// Builds the command line for `metadata`'s instance with `account` (online: against its service,
// with the authentication agent where its backend has one). Every rule is evaluated for `os` and
// `arch`. Every file the line names is checked to exist; the first failure ends the build:
// a missing library or client jar (LaunchError::MissingLibrary), the root's asset index
// (VersionMetadataError::MissingAssetIndex), the agent (LaunchError::MissingAuthlibInjector), the
// documents' arguments, then the configured Java (LaunchError::JavaPathNotFound). Writes nothing
// but the directories the path helpers create.
shared::Result<LaunchCommand> build_launch_command(const version::CompleteVersionMetadata& metadata, const config::Config& config,
                                                   const auth::AuthData& account, bool online, std::string_view os,
                                                   std::string_view arch, const auth::AuthSettings& settings = {});

// The three debug lines of a launch: java and the JVM arguments, the main class, the game
// arguments. Every occurrence of `access_token` in them is masked.
std::vector<std::string> describe_launch_command(const LaunchCommand& command, std::string_view access_token);

// Starts the game in its instance directory with standard input and the environment inherited and
// both output streams on the game log, truncated first. Only descriptors 0 to 2 reach it.
shared::Result<shared::process::ChildProcess> start_game(const LaunchCommand& command);

// Builds the command line for this machine, logs it (the token masked) and starts the game.
shared::Result<shared::process::ChildProcess> launch(const version::CompleteVersionMetadata& metadata, const config::Config& config,
                                                     const auth::AuthData& account, bool online,
                                                     const auth::AuthSettings& settings = {});

}  // namespace launcher::launcher
