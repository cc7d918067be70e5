#pragma once

// An instance ready to launch, for the launch tests: version documents whose libraries no
// override touches, the files the command line names in a launcher directory, an account, and
// stand-ins for java (shell scripts) and the game (FakeGame, a jar javac builds, with its report).

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "auth/user_info.hpp"
#include "config/runtime_config.hpp"
#include "support/archive_writer.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"
#include "version/complete_version_metadata.hpp"

namespace test_support {

namespace fs = std::filesystem;

// Current arguments: osx-only and x86-only JVM options, the custom-resolution feature, an entry
// with an empty rule list, an unknown placeholder; libraries: one twice, one with only classified
// files, one for osx only.
inline constexpr std::string_view kLaunchModernDocument = R"json({
    "id": "modern-fixture",
    "mainClass": "net.minecraft.client.main.Main",
    "assetIndex": {"id": "5", "sha1": "3f64ad5d2b0f3d9d6b3e8a8f6c0a0a3f1c2e4d5b", "size": 1, "totalSize": 1,
                   "url": "https://meta.example/5.json"},
    "javaVersion": {"component": "java-runtime-gamma", "majorVersion": 17},
    "arguments": {
        "game": ["--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}",
            "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
            "--accessToken", "${auth_access_token}", "--clientId", "${clientid}", "--xuid", "${auth_xuid}",
            "--userType", "${user_type}", "--versionType", "${version_type}",
            {"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"},
            {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}],
             "value": ["--width", "${resolution_width}", "--height", "${resolution_height}"]},
            {"rules": [], "value": "--never"},
            "--extra", "${unknown_key}"],
        "jvm": [
            {"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": ["-XstartOnFirstThread"]},
            {"rules": [{"action": "allow", "os": {"arch": "x86"}}], "value": "-Xss1M"},
            "-Djava.library.path=${natives_directory}", "-Dminecraft.launcher.brand=${launcher_name}",
            "-Dminecraft.launcher.version=${launcher_version}", "-cp", "${classpath}"]
    },
    "libraries": [
        {"name": "com.example:first:1.0",
         "downloads": {"artifact": {"sha1": "0000000000000000000000000000000000000001", "url": "https://libraries.example/first.jar"}}},
        {"name": "com.example:natives-only:1.0",
         "downloads": {"classifiers": {"natives-linux": {"sha1": "0000000000000000000000000000000000000002",
                                                          "url": "https://libraries.example/natives.jar"}}},
         "natives": {"linux": "natives-linux"}},
        {"name": "com.example:osx-only:1.0", "rules": [{"action": "allow", "os": {"name": "osx"}}]},
        {"name": "com.example:second:2.0"},
        {"name": "com.example:first:1.0"}
    ]
})json";

// The legacy single-text arguments, no Java version named (so Java 8).
inline constexpr std::string_view kLaunchLegacyDocument = R"json({
    "id": "legacy-fixture",
    "mainClass": "net.minecraft.client.Minecraft",
    "assetIndex": {"id": "legacy", "sha1": "1863782e33ce7b584fc45b037325a1964e095d3e", "size": 1, "totalSize": 1,
                   "url": "https://meta.example/legacy.json"},
    "minecraftArguments": "--username ${auth_player_name} --session ${auth_access_token} --gameDir ${game_directory} --uuid ${auth_uuid} --userType ${user_type}",
    "libraries": [{"name": "net.example:legacy:1.0"}]
})json";

// A loader's document over the modern one: its own main class, one more library and JVM option.
inline constexpr std::string_view kLaunchInheritingDocument = R"json({
    "id": "loader-fixture",
    "inheritsFrom": "modern-fixture",
    "mainClass": "net.example.loader.Main",
    "arguments": {"game": ["--loader"], "jvm": ["-Dloader=${version_name}"]},
    "libraries": [{"name": "net.example:loader:0.1"}, {"name": "com.example:second:2.0"}]
})json";

// An instance's metadata from its documents, root first.
inline launcher::version::CompleteVersionMetadata launch_metadata(std::string name, const std::vector<std::string_view>& documents) {
    launcher::version::CompleteVersionMetadata metadata;
    metadata.name = std::move(name);
    for (const std::string_view text : documents) metadata.metadata.push_back(shared::version::VersionMetadata::from_text(text).value());
    metadata.version_info.id = metadata.metadata.back().id;
    return metadata;
}

// A jar with nothing but a manifest: the JVM accepts it on the classpath.
inline std::string tiny_jar() {
    return write_archive({ArchiveEntry::file("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n")}, ArchiveFormat::Zip);
}

inline void write_file(const fs::path& path, std::string_view content, fs::perms permissions = fs::perms::owner_read | fs::perms::owner_write) {
    fs::create_directories(path.parent_path());
    write_all(path, content);
    fs::permissions(path, permissions);
}

// A shell script standing in for java: runs `body` whatever its arguments.
inline void write_script(const fs::path& path, std::string_view body) {
    write_file(path, "#!/bin/sh\nPATH=/usr/bin:/bin\n" + std::string(body) + "\n", fs::perms::owner_all);
}

// The account every launch test uses; the token is easy to find in a log.
inline launcher::auth::AuthData test_account() {
    return {.access_token = "MARKER-ACCESS-TOKEN", .refresh_token = std::nullopt,
            .user_info = {.uuid = "e9df5bd1-28bb-31c6-8eb0-4ad41f47d874", .username = "Steve"}};
}

// Puts in the launcher directory every library jar the documents name for `os` and `arch`, the
// client jar of the instance's own document, and, when given, the agent jar; points the instance's
// Java at `java` and selects the instance with the account of `backend_id`.
struct GameInstallation {
    fs::path launcher_dir;
    launcher::version::CompleteVersionMetadata metadata;

    fs::path libraries_dir() const { return launcher_dir / "libraries"; }
    fs::path client_jar() const {
        const std::string& id = metadata.metadata.back().id;
        return launcher_dir / "versions" / id / (id + ".jar");
    }
    fs::path agent_jar() const { return libraries_dir() / "authlib-injector.jar"; }
    fs::path instance_dir() const { return launcher_dir / "instances" / metadata.name; }
    fs::path natives_dir() const { return launcher_dir / "natives" / metadata.root().id; }
    fs::path game_log() const { return launcher_dir / "logs" / "latest_minecraft_launch.log"; }

    // The jars of the libraries for `os` and `arch`, in the classpath's order, each once.
    std::vector<fs::path> library_jars(std::string_view os, std::string_view arch) const {
        std::vector<fs::path> jars;
        for (const auto& library : metadata.get_libraries_with_overrides(os, arch)) {
            const auto path = library.get_library_path(libraries_dir()).value();
            if (path && std::find(jars.begin(), jars.end(), *path) == jars.end()) jars.push_back(*path);
        }
        return jars;
    }

    void install_files(std::string_view os, std::string_view arch, std::string_view client_jar_bytes = "client") const {
        for (const fs::path& jar : library_jars(os, arch)) write_file(jar, tiny_jar());
        write_file(client_jar(), client_jar_bytes);
    }

    void select(launcher::config::Config& config, std::string backend_id, std::string java) const {
        config.data_dir = launcher_dir.string();
        config.selected_instance_name = metadata.name;
        config.auth_profiles[metadata.name] = {std::move(backend_id), "Steve"};
        config.java_paths[metadata.name] = std::move(java);
    }
};

// What FakeGame wrote about itself.
struct FakeGameReport {
    std::vector<std::string> args;
    std::vector<std::string> jvm;
    std::map<std::string, std::string> properties;
    std::map<std::string, std::string> env;

    static FakeGameReport read(const fs::path& instance_dir) {
        FakeGameReport report;
        std::ifstream in(instance_dir / "fake_game_report.txt");
        for (std::string line; std::getline(in, line);) {
            const auto tab = line.find('\t');
            const std::string kind = line.substr(0, tab);
            const std::string value = unescape(line.substr(tab + 1));
            if (kind == "arg") report.args.push_back(value);
            if (kind == "jvm") report.jvm.push_back(value);
            if (kind.starts_with("property ")) report.properties[kind.substr(9)] = value;
            if (kind.starts_with("env ")) report.env[kind.substr(4)] = value;
        }
        return report;
    }

    static bool written(const fs::path& instance_dir) {
        return eventually([&] { return fs::exists(instance_dir / "fake_game_report.txt"); }, std::chrono::seconds(60));
    }

private:
    static std::string unescape(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\\' || i + 1 == text.size()) {
                out += text[i];
                continue;
            }
            const char next = text[++i];
            out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        }
        return out;
    }
};

}  // namespace test_support
