/*
 * Supplies three JSON version documents as constants, plus a function that returns the third under
 * a chosen id. The first holds its launch arguments as structured lists, the second as one flat
 * string, and the third is a partial document that names the first as its parent. The constants
 * are views of string literals, so they stay valid for the whole run and can be used without
 * copying; being inline, they can be included from several test files.
 */
#pragma once

// Hand-written version documents in the shapes the official and loader services publish,
// trimmed to a few entries of each kind.

#include <string>
#include <string_view>

namespace test_support {

// Plain strings stand beside objects with rules in both argument lists, and such an object's
// "value" may be one string ("--demo") or a list (the four width and height items), so a reader
// must take each form. The rules cover features, an os name and an os arch. The second library
// carries its native files as an ordinary artifact: the classifier is the fourth part of its name,
// and its one rule names osx. Tests that combine documents rely on the id "1.20.1", which the
// third document inherits from.
inline constexpr std::string_view kModernDocument = R"json({
    "arguments": {
        "game": ["--username", "${auth_player_name}", "--version", "${version_name}",
            {"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"},
            {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}],
             "value": ["--width", "${resolution_width}", "--height", "${resolution_height}"]}],
        "jvm": [
            {"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": ["-XstartOnFirstThread"]},
            {"rules": [{"action": "allow", "os": {"arch": "x86"}}], "value": "-Xss1M"},
            "-Djava.library.path=${natives_directory}", "-cp", "${classpath}"]
    },
    "assetIndex": {"id": "5", "sha1": "3f64ad5d2b0f3d9d6b3e8a8f6c0a0a3f1c2e4d5b", "size": 412234, "totalSize": 622034437,
                   "url": "https://piston-meta.example/v1/packages/3f64ad5d2b0f3d9d6b3e8a8f6c0a0a3f1c2e4d5b/5.json"},
    "assets": "5",
    "complianceLevel": 1,
    "downloads": {
        "client": {"sha1": "0c3ec587af28e5a785c0b4a7b8a30f9a8f78f838", "size": 23028853,
                   "url": "https://piston-data.example/v1/objects/0c3ec587af28e5a785c0b4a7b8a30f9a8f78f838/client.jar"},
        "client_mappings": {"sha1": "6c48521eed01fe2e8ecdadbd5ae348415f3c47da", "size": 7350729,
                            "url": "https://piston-data.example/v1/objects/6c48521eed01fe2e8ecdadbd5ae348415f3c47da/client.txt"}
    },
    "id": "1.20.1",
    "javaVersion": {"component": "java-runtime-gamma", "majorVersion": 17},
    "libraries": [
        {"downloads": {"artifact": {"path": "com/mojang/logging/1.1.1/logging-1.1.1.jar",
                                    "sha1": "832b8e6674a9b325a5175a3a6267dfaf34c85139", "size": 15343,
                                    "url": "https://libraries.example/com/mojang/logging/1.1.1/logging-1.1.1.jar"}},
         "name": "com.mojang:logging:1.1.1"},
        {"downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-macos.jar",
                                    "sha1": "2906637657a57579847238c9c72d2c4bde7083f8", "size": 133377,
                                    "url": "https://libraries.example/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-macos.jar"}},
         "name": "org.lwjgl:lwjgl:3.3.1:natives-macos",
         "rules": [{"action": "allow", "os": {"name": "osx"}}]}
    ],
    "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}", "type": "log4j2-xml",
                           "file": {"id": "client-1.12.xml", "sha1": "bd65e7d2e3c237be76cfbef4c2405033d7f91521", "size": 888,
                                    "url": "https://piston-data.example/client-1.12.xml"}}},
    "mainClass": "net.minecraft.client.main.Main",
    "minimumLauncherVersion": 21,
    "releaseTime": "2023-06-12T13:25:51+00:00",
    "time": "2023-06-12T13:25:51+00:00",
    "type": "release"
})json";

// Here "arguments" is replaced by the single string "minecraftArguments", and "javaVersion",
// "logging" and "time" are absent. Native files take two lookups: "natives" maps osx to
// "natives-osx", and that is then the key into "classifiers". For windows the first lookup gives
// "natives-windows", but the second finds no entry. The artifact has no "path", unlike those in
// the modern document. The rules are a general allow followed by a disallow for osx, so code that
// looks at the first one alone gets a different answer for osx from code that goes through both.
inline constexpr std::string_view kLegacyDocument = R"json({
    "assetIndex": {"id": "1.7.10", "sha1": "1863782e33ce7b584fc45b037325a1964e095d3e", "size": 72996, "totalSize": 112396854,
                   "url": "https://launchermeta.example/v1/packages/1863782e33ce7b584fc45b037325a1964e095d3e/1.7.10.json"},
    "assets": "1.7.10",
    "downloads": {"client": {"sha1": "e80d9b3bf5085002218d4be59e668bac718abbc6", "size": 5256245,
                             "url": "https://launcher.example/v1/objects/e80d9b3bf5085002218d4be59e668bac718abbc6/client.jar"}},
    "id": "1.7.10",
    "libraries": [
        {"name": "org.lwjgl.lwjgl:lwjgl-platform:2.9.1-nightly-20130708-debug3",
         "natives": {"linux": "natives-linux", "osx": "natives-osx", "windows": "natives-windows"},
         "extract": {"exclude": ["META-INF/"]},
         "downloads": {"artifact": {"sha1": "7ff832a6eb9ab6a767f1ade2b548092d0fa64795", "size": 22,
                                    "url": "https://libraries.example/lwjgl-platform-2.9.1-nightly-20130708-debug3.jar"},
                       "classifiers": {
                           "natives-osx": {"sha1": "63ac7da0f4a4785c7eadc0f8edc1e9dcc4dd08cb", "size": 468771,
                                           "url": "https://libraries.example/lwjgl-platform-2.9.1-nightly-20130708-debug3-natives-osx.jar"},
                           "natives-linux": {"sha1": "931074f46c795d2f7b30ed6395df5715cfd7675b", "size": 578680,
                                             "url": "https://libraries.example/lwjgl-platform-2.9.1-nightly-20130708-debug3-natives-linux.jar"}}},
         "rules": [{"action": "allow"}, {"action": "disallow", "os": {"name": "osx"}}]}
    ],
    "mainClass": "net.minecraft.client.main.Main",
    "minecraftArguments": "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userProperties ${user_properties} --userType ${user_type}",
    "minimumLauncherVersion": 13,
    "releaseTime": "2014-05-14T17:29:23+00:00",
    "type": "release"
})json";

// There is no "downloads", "assetIndex" or "javaVersion"; those have to come from the parent named
// by "inheritsFrom". The jvm argument has a space after "=" and another at its end, so it has to
// be kept as one item and not split or trimmed. The libraries give only a repository base, so the
// file's place follows from the name: org.ow2.asm:asm:9.6 becomes org/ow2/asm/asm/9.6/asm-9.6.jar.
// The second has no sha1. The times write their offset as +0000, where the other documents have
// +00:00.
inline constexpr std::string_view kInheritingDocument = R"json({
    "id": "fabric-loader-0.15.11-1.20.1",
    "inheritsFrom": "1.20.1",
    "releaseTime": "2024-05-07T15:51:57+0000",
    "time": "2024-05-07T15:51:57+0000",
    "type": "release",
    "mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient",
    "arguments": {"game": [], "jvm": ["-DFabricMcEmu= net.minecraft.client.main.Main "]},
    "libraries": [
        {"name": "org.ow2.asm:asm:9.6", "url": "https://maven.fabric.example/", "sha1": "aa205cf0a06dbd8e04ece91c0b37c3f5d567546a", "size": 123273},
        {"name": "net.fabricmc:fabric-loader:0.15.11", "url": "https://maven.fabric.example/"}
    ]
})json";

// kInheritingDocument under another id, as a loader's service may name its document.
inline std::string inheriting_document(std::string_view id) {
    // Works on a copy, since the constant is read-only.
    std::string text(kInheritingDocument);
    // Has to match the id in the document letter for letter. If the two drift apart, find gives
    // npos and replace throws std::out_of_range.
    const std::string_view own_id = "fabric-loader-0.15.11-1.20.1";
    // Changes the first match only, which is the "id" value; the library name has a colon before
    // the version and does not match. The new id goes in unescaped, so a quote or backslash in it
    // would break the JSON. "inheritsFrom" stays "1.20.1".
    text.replace(text.find(own_id), own_id.size(), id);
    return text;
}

}  // namespace test_support
