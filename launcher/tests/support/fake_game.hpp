#pragma once

// A game version published the way the official services and library repositories publish one,
// every file served by a FakeLauncherService: the client jar, an asset index with a few objects,
// a library with an artifact download, a library in a Maven repository with its ".sha1" file, a
// library whose "natives-osx" archive holds a native library, and the authentication agent jar.
// The library and natives jars are built with javac and jar along with the tests.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/fake_launcher_service.hpp"
#include "support/temp_dir.hpp"
#include "version/sync.hpp"

namespace test_support {

// The library jar and the natives archive, built with javac and jar along with the tests.
inline std::string greeting_jar() { return read_all(GREETING_JAR); }
inline std::string greeting_natives_jar() { return read_all(GREETING_NATIVES_JAR); }

class FakeGame {
public:
    // Where the files land, relative to the launcher directory (libraries) or to the assets.
    static constexpr std::string_view kArtifactJar = "libraries/com/example/artifact/1.0/artifact-1.0.jar";
    static constexpr std::string_view kMavenJar = "libraries/org/example/maven-lib/2.0/maven-lib-2.0.jar";
    static constexpr std::string_view kNativesJar =
        "libraries/com/example/natives-lib/1.0/natives-osx/natives-lib-1.0-natives-osx.jar";
    static constexpr std::string_view kAgentJar = "libraries/authlib-injector.jar";
    static constexpr std::string_view kNativeLibrary = "libgreeting.dylib";
    static constexpr std::string_view kMavenJarPath = "/maven/org/example/maven-lib/2.0/maven-lib-2.0.jar";
    static constexpr std::string_view kAgentPath = "/agent/authlib-injector-1.2.5.jar";

    // Publishes the files of game version `id` (an id no embedded LWJGL override knows, so no
    // library of the official repository is asked for).
    explicit FakeGame(FakeLauncherService& service, std::string id = "sync-1.0") : service_(service), id_(std::move(id)) {
        const Published client = service_.publish("/files/" + id_ + "/client.jar", "client jar of " + id_);
        nlohmann::json objects = nlohmann::json::object();
        for (const std::string name : {"minecraft/sounds/step.ogg", "minecraft/lang/en_us.json", "icons/icon_16x16.png"}) {
            const std::string content = "asset " + name;
            const std::string hash = sha1_of(content);
            service_.publish(object_path(hash), content);
            objects[name] = {{"hash", hash}, {"size", content.size()}};
            object_contents_[hash] = content;
        }
        const Published index = service_.publish("/files/indexes/" + id_ + ".json", nlohmann::json{{"objects", objects}}.dump());
        const Published artifact = service_.publish("/libraries/com/example/artifact/1.0/artifact-1.0.jar", greeting_jar());
        const Published maven = service_.publish(std::string(kMavenJarPath), "maven jar of " + id_);
        service_.publish(std::string(kMavenJarPath) + ".sha1", maven.sha1);
        const Published natives = service_.publish("/libraries/natives-lib-1.0-natives-osx.jar", greeting_natives_jar());
        agent_ = service_.publish(std::string(kAgentPath), "authentication agent");

        document = {
            {"id", id_},
            {"type", "release"},
            {"mainClass", "net.minecraft.client.main.Main"},
            {"minecraftArguments", "--username ${auth_player_name}"},
            {"assetIndex", {{"id", id_}, {"sha1", index.sha1}, {"size", index.size}, {"totalSize", 100}, {"url", index.url}}},
            {"downloads", {{"client", {{"sha1", client.sha1}, {"size", client.size}, {"url", client.url}}}}},
            {"libraries",
             {{{"name", "com.example:artifact:1.0"},
               {"downloads", {{"artifact", {{"path", "com/example/artifact/1.0/artifact-1.0.jar"}, {"sha1", artifact.sha1}, {"url", artifact.url}}}}}},
              {{"name", "org.example:maven-lib:2.0"}, {"url", service_.url("/maven/")}},
              {{"name", "com.example:natives-lib:1.0"},
               {"natives", {{"osx", "natives-osx"}, {"linux", "natives-linux"}}},
               {"downloads", {{"classifiers", {{"natives-osx", {{"sha1", natives.sha1}, {"url", natives.url}}}}}}}}}},
        };
    }

    // The root version document; a test may change it before publishing it.
    nlohmann::json document;

    const std::string& id() const { return id_; }
    // The synchronisation's fixed addresses, served here, and the platform of the documents' natives.
    launcher::version::SyncSetup setup() const {
        return {.agent_url = agent_.url, .agent_sha1 = agent_.sha1, .resources_base_url = service_.url("/objects"), .os = "osx", .arch = "x86_64"};
    }
    // Asset object hash -> content.
    const std::map<std::string, std::string>& objects() const { return object_contents_; }
    static std::string object_path(std::string_view hash) { return "/objects/" + std::string(hash.substr(0, 2)) + "/" + std::string(hash); }

private:
    FakeLauncherService& service_;
    std::string id_;
    Published agent_;
    std::map<std::string, std::string> object_contents_;
};

}  // namespace test_support
