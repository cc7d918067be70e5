#pragma once

// Everything a new instance is made from, on one loopback server: the official version list with
// its documents and the loader services, with catalogues that give each game version a different
// mix of loaders and Forge promotions, the Fabric profile of 1.20.1 and installers (the fake
// installer jar built with javac) for Forge 1.20.1-47.1.0 and NeoForge 21.1.77.
//
// The server answers a path with the first route given for it: a test that wants a fault (a held
// answer, a failing status) sets it up before publish_catalogues().

#include <string>
#include <string_view>

#include "support/fake_loader_services.hpp"
#include "support/fake_official_service.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"
#include "version/fixtures.hpp"

namespace test_support {

// Per game version of the official list (Fabric loaders; Forge versions and promotions; NeoForge):
//   1.21.1              0.16.0, 0.15.11;  52.0.2, 52.0.1, none promoted;  21.1.77, 21.1.76
//   1.21                none;             51.0.2, 51.0.1, both kinds 51.0.1;  none
//   1.20.4              0.15.11;          49.0.2, 49.0.1, latest 49.0.1;  20.4.237
//   1.20.1              0.15.11, 0.15.10; 47.3.0, 47.2.0, 47.1.0, recommended 47.1.0, latest 47.2.0;  none
//   1.14 Pre-Release 1  none;             28.0.1, 28.0.0, recommended 28.0.9 (not listed);  none
//   1.7.10              none;             none;  none
inline constexpr std::string_view kForgeVersions = R"json({
  "1.7.2": ["1.7.2-10.12.2.1161"],
  "1.14 Pre-Release 1": ["1.14 Pre-Release 1-28.0.0", "1.14 Pre-Release 1-28.0.1"],
  "1.20.1": ["1.20.1-47.1.0", "1.20.1-47.2.0", "1.20-46.0.14", "1.20.1-47.3.0"],
  "1.20.4": ["1.20.4-49.0.1", "1.20.4-49.0.2"],
  "1.21": ["1.21-51.0.1", "1.21-51.0.2"],
  "1.21.1": ["1.21.1-52.0.1", "1.21.1-52.0.2"]
})json";

inline constexpr std::string_view kForgePromotions = R"json({
  "homepage": "https://files.minecraftforge.example/",
  "promos": {
    "1.14 Pre-Release 1-recommended": "28.0.9",
    "1.20.1-recommended": "47.1.0", "1.20.1-latest": "47.2.0",
    "1.20.4-latest": "49.0.1",
    "1.21-recommended": "51.0.1", "1.21-latest": "51.0.1"
  }
})json";

class FakeNewInstanceServices {
public:
    TestServer server;
    FakeOfficialService official{server};
    FakeLoaderServices loaders{server};

    std::string version_list_url() const { return server.url(FakeOfficialService::kListPath); }

    // The official list, the catalogues above, the Fabric profile and the two installers.
    void publish_catalogues() {
        official.serve_list();
        loaders.fabric_loaders("1.21.1", std::vector<std::string>{"0.16.0", "0.15.11"});
        loaders.fabric_loaders("1.20.4", std::vector<std::string>{"0.15.11"});
        loaders.fabric_loaders("1.20.1", std::vector<std::string>{"0.15.11", "0.15.10"});
        for (const char* none : {"1.21", "1.14 Pre-Release 1", "1.7.10"}) loaders.fabric_loaders(none, std::string("[]"));
        loaders.fabric_profile("1.20.1", "0.15.11", std::string(kInheritingDocument));
        loaders.forge_versions(std::string(kForgeVersions));
        loaders.forge_promotions(std::string(kForgePromotions));
        loaders.neoforge_versions({"20.4.237", "21.1.76", "21.1.77", "21.10.2"});
        const std::string jar = read_all(FAKE_INSTALLER_JAR);
        loaders.installer(shared::loader_generator::Loader::Forge, "1.20.1-47.1.0", jar);
        loaders.installer(shared::loader_generator::Loader::Neoforge, "21.1.77", jar);
    }
};

}  // namespace test_support
