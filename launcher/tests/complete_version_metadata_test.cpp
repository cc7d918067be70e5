/*
 * Checks how an instance's version documents are read from disk or downloaded and then answer as
 * one. A test writes or publishes JSON documents linked by inheritsFrom, and a read follows those
 * links from the named entry up to the document without a parent, giving a chain ordered root
 * first. The later tests use a fake service that counts requests, which tells a stored copy that
 * was kept from one fetched again. Java version, arguments and libraries are asked of the whole
 * chain, and each combines the documents by its own rule.
 */
#include "version/complete_version_metadata.hpp"

#include <gtest/gtest.h>

#include "support/fake_launcher_service.hpp"
#include "support/launcher_dirs.hpp"
#include "utils/connect_error.hpp"
#include "version/library_overrides.hpp"

namespace launcher::version {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using shared::version::Arguments;
using shared::version::VariableArgument;
using shared::version::VersionInfo;
using test_support::FakeLauncherService;
using test_support::read_all;
using test_support::write_all;

std::vector<VariableArgument> plain(std::initializer_list<const char*> words) {
    std::vector<VariableArgument> out;
    for (const char* word : words) out.push_back(VariableArgument{std::string(word)});
    return out;
}

std::vector<std::string> names(const std::vector<shared::version::Library>& libraries) {
    std::vector<std::string> out;
    for (const auto& library : libraries) out.push_back(library.name);
    return out;
}

// No rules and an empty rule list are different inputs: nullopt leaves the key out and the library
// is kept, while an empty array is a list in which nothing allows the library, so it is dropped.
json library(const std::string& name, std::optional<json> rules = std::nullopt) {
    json out = {{"name", name}, {"url", "https://maven.example/"}};
    if (rules) out["rules"] = *rules;
    return out;
}

json document(const std::string& id, std::optional<std::string> parent, json libraries = json::array()) {
    json out = {{"id", id}, {"mainClass", "Main"}, {"libraries", std::move(libraries)}};
    if (parent) out["inheritsFrom"] = *parent;
    return out;
}

// Reading locally succeeds with a digest that matches no document, so the url and sha1 only fill
// the entry; stored files are not compared with them.
VersionInfo local_entry(std::string id) { return VersionInfo{.id = std::move(id), .url = "unused", .sha1 = "unused"}; }

struct CompleteVersionMetadataTest : ::testing::Test {
    test_support::LauncherDirs dirs;
    shared::runtime::Runtime runtime{"test"};

    fs::path versions() const { return dirs.launcher_dir() / "versions"; }
    void write_document(const json& doc) const {
        const std::string id = doc.at("id");
        fs::create_directories(versions() / id);
        write_all(versions() / id / (id + ".json"), doc.dump());
    }
    shared::Result<CompleteVersionMetadata> read_local(const VersionInfo& info) {
        return CompleteVersionMetadata::read_local(info, dirs.launcher_dir(), runtime.context());
    }
    shared::Result<CompleteVersionMetadata> read_or_download(const VersionInfo& info) {
        return CompleteVersionMetadata::read_or_download(info, dirs.launcher_dir(), runtime.context());
    }
};

TEST_F(CompleteVersionMetadataTest, TheChainReadsRootFirstAndAnswersForTheWholeInstance) {
    json root = document("root", std::nullopt,
                         {library("org.ow2.asm:asm:9.3"), library("org.lwjgl:lwjgl-glfw:3.3.1"), library("a:b"), library("solo")});
    root["javaVersion"] = {{"majorVersion", 17}};
    root["arguments"] = {{"game", {"--root"}}, {"jvm", {"-Droot"}}};
    // The child names an older glfw than the root, twice, which shows that the nearer document
    // wins and not the higher version, and that entries within one document do not push each other
    // out.
    json middle = document("middle", "root",
                           {library("org.lwjgl:lwjgl-glfw:3.2.2"), library("org.lwjgl:lwjgl-glfw:3.2.2", json::array({{{"action", "allow"}}})),
                            library("com.example:empty-rules:1", json::array()), library("com.example:no-rules:1"),
                            library("com.example:mac-only:1", json::array({{{"action", "allow"}, {"os", {{"name", "osx"}}}}})),
                            library("org.lwjgl:lwjgl-glfw:3.2.2:natives-macos"), library("a:b:1:x:y")});
    middle["javaVersion"] = {{"majorVersion", 21}};
    middle["arguments"] = {{"game", {"--middle"}}, {"jvm", json::array()}};
    json own = document("own", "middle", {library("org.ow2.asm:asm:9.6"), library("solo")});
    for (const json& doc : {root, middle, own}) write_document(doc);

    const auto read = read_local(local_entry("own"));
    ASSERT_TRUE(read.ok()) << read.error().full_description();
    const CompleteVersionMetadata& metadata = *read;
    EXPECT_EQ(metadata.name, "own");
    ASSERT_EQ(metadata.metadata.size(), 3U);
    EXPECT_EQ(metadata.root().id, "root");
    EXPECT_EQ(metadata.metadata.back().id, "own");
    EXPECT_FALSE(metadata.extra);
    EXPECT_TRUE(fs::is_directory(dirs.launcher_dir() / "versions_extra"));

    EXPECT_EQ(metadata.get_java_version(), "17");  // the root's, never a child's
    // Arguments are joined from the root down, so a child's words follow its parent's. An empty
    // jvm list in the child adds nothing and does not clear -Droot.
    EXPECT_EQ(metadata.get_arguments().value(), (Arguments{plain({"--root", "--middle"}), plain({"-Droot"})}));
    // Libraries come child first, the reverse of the arguments. The 9.6 asm from own removes the
    // root's 9.3, and middle's glfw 3.2.2 removes 3.3.1. Both solo entries stay, as does a:b
    // beside a:b:1:x:y, since names without a version are not replaced. That gives 2 from own, 6
    // from middle and 2 from root.
    EXPECT_EQ(names(metadata.get_libraries_with_overrides("osx", "x86_64")),
              (std::vector<std::string>{"org.ow2.asm:asm:9.6", "solo", "org.lwjgl:lwjgl-glfw:3.2.2", "org.lwjgl:lwjgl-glfw:3.2.2",
                                        "com.example:no-rules:1", "com.example:mac-only:1", "org.lwjgl:lwjgl-glfw:3.2.2:natives-macos",
                                        "a:b:1:x:y", "a:b", "solo"}));
    EXPECT_EQ(names(metadata.get_libraries_with_overrides("linux", "x86_64")).size(), 9U);  // the mac-only one goes
}

TEST_F(CompleteVersionMetadataTest, JavaVersionAndArgumentsAcrossChainShapes) {
    json modern_root = document("modern", std::nullopt);
    modern_root["arguments"] = {{"game", {"--a"}}, {"jvm", {"-Da"}}};
    json legacy_child = document("legacy-child", "modern");
    // The two blanks between the words must not give an empty argument: the text splits into
    // exactly two words.
    legacy_child["minecraftArguments"] = "--username  ${name}";
    json plain_child = document("plain-child", "modern");
    json bare_root = document("bare", std::nullopt);
    for (const json& doc : {modern_root, legacy_child, plain_child, bare_root}) write_document(doc);

    // Old-style arguments in the child replace the modern root's lists instead of joining them:
    // --a and -Da are gone, and the fixed legacy list takes the JVM part.
    Arguments legacy{plain({"--username", "${name}"}), shared::version::LEGACY_JVM_ARGS};
    struct Case {
        const char* id;
        std::string java;
        std::optional<Arguments> arguments;  // absent: get_arguments fails
    };
    // None of these documents names a Java version, so all fall back to 8. The bare root has no
    // arguments in either form, which is an error, not an empty list.
    const Case cases[] = {
        {"modern", "8", Arguments{plain({"--a"}), plain({"-Da"})}},
        {"legacy-child", "8", legacy},
        {"plain-child", "8", Arguments{plain({"--a"}), plain({"-Da"})}},
        {"bare", "8", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto metadata = read_local(local_entry(c.id));
        ASSERT_TRUE(metadata.ok()) << c.id;
        EXPECT_EQ(metadata->get_java_version(), c.java) << c.id;
        const auto arguments = metadata->get_arguments();
        EXPECT_EQ(arguments.ok(), c.arguments.has_value()) << c.id;
        if (arguments.ok() && c.arguments) {
            EXPECT_EQ(*arguments, *c.arguments) << c.id;
        }
    }
}

TEST_F(CompleteVersionMetadataTest, ExtraMetadataIsReadByInstanceNameAndOnlyWhenUrlAndDigestAreNamed) {
    write_document(document("1.20.1", std::nullopt));
    fs::create_directories(dirs.launcher_dir() / "versions_extra");
    write_all(dirs.launcher_dir() / "versions_extra/Display.json", test_support::extra_document().dump());
    // The entry's id is 1.20.1 and its name is Display, so a lookup by id would hit this text,
    // which is not JSON, and fail.
    write_all(dirs.launcher_dir() / "versions_extra/1.20.1.json", "not read");

    VersionInfo info = local_entry("1.20.1");
    info.name = "Display";
    info.extra_metadata_url = "https://service.example/extra.json";
    info.extra_metadata_sha1 = "0000000000000000000000000000000000000000";
    const auto with_extra = read_local(info);
    ASSERT_TRUE(with_extra.ok()) << with_extra.error().full_description();
    EXPECT_EQ(with_extra->name, "Display");
    EXPECT_EQ(with_extra->version_info, info);
    ASSERT_TRUE(with_extra->extra);
    EXPECT_EQ(with_extra->extra->recommended_xmx, "4096M");

    // The file is still on disk, but with one of the two fields gone the entry no longer claims
    // extra metadata, so the read succeeds without it.
    info.extra_metadata_sha1.reset();
    const auto without = read_local(info);
    ASSERT_TRUE(without.ok());
    EXPECT_FALSE(without->extra);

    info.extra_metadata_sha1 = "0000000000000000000000000000000000000000";
    // Once both fields are set the extra file is required: with no file for this name the whole
    // read fails instead of giving a result without extra.
    info.name = "Missing";
    EXPECT_FALSE(read_local(info).ok());
}

TEST_F(CompleteVersionMetadataTest, ReadingFailsOnMissingBrokenOrLoopingDocuments) {
    // These two name each other, so following parents would never end unless the read notices an
    // id it has already met. A document that is its own parent is the shortest such loop.
    write_document(document("a", "b"));
    write_document(document("b", "a"));
    write_document(document("self", "self"));
    write_document(document("orphan", "gone"));
    write_document(json{{"id", "broken"}, {"libraries", json::array()}});  // no mainClass
    struct Case {
        const char* id;
        const char* message_part;
    };
    // The message names the id at fault, which need not be the one asked for: orphan itself is
    // readable, and the error is about its parent. Ids become path parts, so one containing ../ is
    // turned down.
    const Case cases[] = {
        {"a", "leads back to a"},
        {"self", "leads back to self"},
        {"orphan", "Failed to read version gone"},
        {"broken", "missing field `mainClass`"},
        {"absent", "Failed to read version absent"},
        {"../escape", "single path component"},
    };
    for (const Case& c : cases) {
        const auto read = read_local(local_entry(c.id));
        ASSERT_FALSE(read.ok()) << c.id;
        EXPECT_NE(read.error().full_description().find(c.message_part), std::string::npos) << read.error().full_description();
    }
}

TEST_F(CompleteVersionMetadataTest, TheRootMayLackAnAssetIndexOrAClientDownload) {
    FakeLauncherService service;
    write_document(test_support::root_document(service));
    write_document(document("bare", std::nullopt));
    const auto full = read_local(local_entry("1.20.1"));
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->get_asset_index()->id, "1.20.1");
    EXPECT_EQ(full->get_client_download()->url, service.url("/files/1.20.1/client.jar"));
    // A root without these entries still reads; the lack shows only when the asset index or client
    // download is asked for, so callers must check those results too.
    const auto bare = read_local(local_entry("bare"));
    EXPECT_TRUE(bare->get_asset_index().error().is(VersionMetadataError::MissingAssetIndex));
    EXPECT_EQ(bare->get_client_download().error().message(), "Missing client download");
}

// The service must be declared before fabric, since members are initialised in order and the
// documents are built from it. Documents are published root first, and the entry stands for the
// last one.
struct ReadOrDownloadTest : CompleteVersionMetadataTest {
    FakeLauncherService service;
    VersionInfo fabric = service.publish_instance(
        {test_support::root_document(service), test_support::loader_document()}, "Fabric", test_support::extra_document());
};

TEST_F(ReadOrDownloadTest, DownloadsTheChainAndTheExtraMetadataThenNothingWhileTheyMatch) {
    const auto first = read_or_download(fabric);
    ASSERT_TRUE(first.ok()) << first.error().full_description();
    EXPECT_EQ(first->name, "Fabric");
    ASSERT_EQ(first->metadata.size(), 2U);
    EXPECT_EQ(first->root().id, "1.20.1");
    EXPECT_TRUE(first->extra);
    EXPECT_EQ(service.total_requests(), 3U);
    EXPECT_TRUE(fs::exists(dirs.launcher_dir() / "versions/fabric-loader-0.15.11-1.20.1/fabric-loader-0.15.11-1.20.1.json"));
    EXPECT_TRUE(fs::exists(dirs.launcher_dir() / "versions_extra/Fabric.json"));

    const auto again = read_or_download(fabric);
    ASSERT_TRUE(again.ok());
    // The count stays at three, two version documents and one extra file, so the second call was
    // answered from disk alone.
    EXPECT_EQ(service.total_requests(), 3U);
    EXPECT_EQ(again->metadata, first->metadata);
    EXPECT_EQ(again->extra, first->extra);
    const auto local = read_local(fabric);
    EXPECT_EQ(local->metadata, first->metadata);
}

TEST_F(ReadOrDownloadTest, ADocumentThatDiffersFromTheEntryIsFetchedAgain) {
    ASSERT_TRUE(read_or_download(fabric).ok());
    const fs::path root_file = dirs.launcher_dir() / "versions/1.20.1/1.20.1.json";
    const std::string published = read_all(root_file);
    // The replacement is valid JSON with the right id, so only a comparison of contents can tell
    // that it is not what was published.
    write_all(root_file, document("1.20.1", std::nullopt).dump());
    ASSERT_TRUE(read_or_download(fabric).ok());
    EXPECT_EQ(service.requests(FakeLauncherService::version_path("1.20.1")), 2U);
    // Three requests from the first call plus one for the root; the loader document and the extra
    // file were kept.
    EXPECT_EQ(service.total_requests(), 4U);
    EXPECT_EQ(read_all(root_file), published);
}

TEST_F(ReadOrDownloadTest, WithoutAnExtraDigestNoExtraMetadataIsFetched) {
    fabric.extra_metadata_sha1.reset();
    const auto read = read_or_download(fabric);
    ASSERT_TRUE(read.ok());
    EXPECT_FALSE(read->extra);
    EXPECT_EQ(service.requests(FakeLauncherService::extra_path("Fabric")), 0U);
    EXPECT_FALSE(fs::exists(dirs.launcher_dir() / "versions_extra/Fabric.json"));
}

TEST_F(ReadOrDownloadTest, ALegacyInstanceIsOneDocumentWithItsLegacyArgumentsAndLwjgl2Set) {
    const VersionInfo legacy = service.publish_instance({test_support::legacy_document(service)});
    const auto read = read_or_download(legacy);
    ASSERT_TRUE(read.ok()) << read.error().full_description();
    ASSERT_EQ(read->metadata.size(), 1U);
    EXPECT_EQ(read->name, "1.7.10");
    EXPECT_EQ(read->get_java_version(), "8");
    EXPECT_EQ(read->get_arguments().value(),
              Arguments::from_legacy("--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory}"));
    // The instance's own library comes first, then the last override set, whose names are taken
    // from the table so that the test follows changes to it.
    std::vector<std::string> expected{"net.sf.jopt-simple:jopt-simple:4.5"};
    for (const auto& library : library_overrides().overrides.back().libraries) expected.push_back(library.name);
    EXPECT_EQ(names(read->get_libraries_with_overrides("osx", "x86_64")), expected);
}

TEST_F(ReadOrDownloadTest, FailuresOfTheServiceArePassedOn) {
    // Only the address of the entry's own document is changed, so the failure comes from reaching
    // the server, before any reply.
    VersionInfo offline = fabric;
    offline.url = test_support::offline_url("/own.json");
    const auto unreachable = read_or_download(offline);
    ASSERT_FALSE(unreachable.ok());
    EXPECT_TRUE(shared::utils::is_connect_error(unreachable.error())) << unreachable.error().full_description();

    fs::remove_all(versions());
    service.fail(FakeLauncherService::version_path("1.20.1"), 404);
    const auto missing = read_or_download(fabric);
    ASSERT_FALSE(missing.ok());
    ASSERT_NE(missing.error().find_http(), nullptr) << missing.error().full_description();
    EXPECT_EQ(missing.error().find_http()->status, 404);
    // A server that answers with an error status was reached, so this must not count as a failed
    // connection.
    EXPECT_FALSE(shared::utils::is_connect_error(missing.error()));
}

}  // namespace
}  // namespace launcher::version
