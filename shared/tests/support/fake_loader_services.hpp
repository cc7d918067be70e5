#pragma once

// The loader services on a loopback server, each under a base of its own: the Fabric meta
// service ("/fabric": loader lists and profiles), the Forge files service ("/forge-files":
// promotions and version list), the Forge Maven repository ("/forge-maven": installers) and the
// NeoForge Maven repository ("/neoforge": version list and installers). The Java package service
// is a closed port.

#include <string>
#include <string_view>
#include <vector>

#include "loader_generator/endpoints.hpp"
#include "loader_generator/forge_installer.hpp"
#include "support/sha1_of.hpp"
#include "support/test_server.hpp"

namespace test_support {

class FakeLoaderServices {
public:
    enum class Digest { Right, Wrong, None };

    explicit FakeLoaderServices(TestServer& server) : server_(server) {}

    shared::loader_generator::LoaderEndpoints endpoints() const {
        shared::loader_generator::LoaderEndpoints endpoints;
        endpoints.fabric_meta = server_.url("/fabric");
        endpoints.forge_files = server_.url("/forge-files");
        endpoints.forge_maven = server_.url("/forge-maven");
        endpoints.neoforge_maven = server_.url("/neoforge");
        endpoints.java_packages = offline_url("");
        return endpoints;
    }

    // The request path of the Fabric loader list of a game version.
    static std::string fabric_list_path(std::string_view game_version) {
        return "/fabric/v2/versions/loader/" + std::string(game_version);
    }
    // The Fabric loader list of a game version, as given.
    void fabric_loaders(std::string_view game_version, std::string json) {
        server_.body(fabric_list_path(game_version), std::move(json), "application/json");
    }
    // The Fabric loader list of a game version naming `versions`, in this order.
    void fabric_loaders(std::string_view game_version, const std::vector<std::string>& versions) {
        std::string json = "[";
        for (const auto& version : versions) {
            if (json.size() > 1) json += ',';
            json += R"({"loader":{"separator":".","version":")" + version + R"(","stable":true}})";
        }
        fabric_loaders(game_version, json + "]");
    }
    // The Fabric profile document of a game version and a loader version.
    void fabric_profile(std::string_view game_version, std::string_view loader_version, std::string document) {
        server_.body(fabric_list_path(game_version) + "/" + std::string(loader_version) + "/profile/json", std::move(document),
                     "application/json");
    }

    static constexpr std::string_view kForgePromotionsPath = "/forge-files/net/minecraftforge/forge/promotions_slim.json";
    static constexpr std::string_view kForgeVersionsPath = "/forge-files/net/minecraftforge/forge/maven-metadata.json";
    static constexpr std::string_view kNeoforgeVersionsPath = "/neoforge/releases/net/neoforged/neoforge/maven-metadata.xml";

    // "promotions_slim.json" of Forge, as given.
    void forge_promotions(std::string json) { server_.body(std::string(kForgePromotionsPath), std::move(json), "application/json"); }

    // "maven-metadata.json" of Forge, as given.
    void forge_versions(std::string json) {
        server_.body(std::string(kForgeVersionsPath), std::move(json), "application/json");
    }
    // "maven-metadata.xml" of NeoForge listing `versions`.
    void neoforge_versions(const std::vector<std::string>& versions) {
        server_.body(std::string(kNeoforgeVersionsPath), neoforge_document(versions), "application/xml");
    }
    static std::string neoforge_document(const std::vector<std::string>& versions) {
        std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><metadata><groupId>net.neoforged</groupId><artifactId>neoforge</artifactId><versioning><versions>)";
        for (const auto& version : versions) xml += "<version>" + version + "</version>";
        xml += "</versions></versioning></metadata>";
        return xml;
    }

    // The request path of an installer.
    std::string installer_path(shared::loader_generator::Loader loader, std::string_view installer_version) const {
        using shared::loader_generator::Loader;
        const std::string repository = loader == Loader::Forge ? "/forge-maven/net/minecraftforge/forge/" : "/neoforge/releases/net/neoforged/neoforge/";
        return repository + std::string(installer_version) + "/" + shared::loader_generator::installer_file_name(loader, installer_version);
    }
    // Serves an installer with a ".sha1" beside it that is right, wrong or missing (404).
    void installer(shared::loader_generator::Loader loader, std::string_view installer_version, std::string bytes,
                   Digest digest = Digest::Right) {
        const std::string path = installer_path(loader, installer_version);
        if (digest == Digest::Right) server_.body(path + ".sha1", sha1_of(bytes));
        if (digest == Digest::Wrong) server_.body(path + ".sha1", sha1_of(bytes + "tampered"));
        server_.body(path, std::move(bytes), "application/java-archive");
    }

private:
    TestServer& server_;
};

}  // namespace test_support
