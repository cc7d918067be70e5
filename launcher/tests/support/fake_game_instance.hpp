#pragma once

// The version document of an instance whose game is FakeGame (a jar javac builds, run on the
// machine's JVM, which is Java 17), with its client jar and an empty asset index published on the
// operator's fake service, for the tests that start the launcher's own binary up to the game.

#include <string>

#include <nlohmann/json.hpp>

#include "support/fake_launcher_service.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

inline nlohmann::json fake_game_document(FakeLauncherService& service, const std::string& id, nlohmann::json game_arguments) {
    const Published client = service.publish("/official/" + id + "/client.jar", read_all(FAKE_GAME_JAR));
    const Published index = service.publish("/official/indexes/" + id + ".json", R"({"objects":{}})");
    return {
        {"id", id},
        {"type", "release"},
        {"mainClass", "FakeGame"},
        {"arguments", {{"game", std::move(game_arguments)}, {"jvm", {"-cp", "${classpath}"}}}},
        {"assetIndex", {{"id", id}, {"sha1", index.sha1}, {"size", index.size}, {"totalSize", 0}, {"url", index.url}}},
        {"downloads", {{"client", {{"sha1", client.sha1}, {"size", client.size}, {"url", client.url}}}}},
        {"libraries", nlohmann::json::array()},
        {"javaVersion", {{"component", "java-runtime-gamma"}, {"majorVersion", 17}}},
    };
}

}  // namespace test_support
