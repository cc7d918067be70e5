#include <gtest/gtest.h>

#include "loader_generator/forge_fixture.hpp"

namespace shared::loader_generator {
namespace {

namespace fs = std::filesystem;

class ForgeGeneratorTest : public ForgeFixture {
protected:
    ForgeGeneratorTest() {
        services_.forge_versions(R"({"1.20.1":["1.20.1-47.1.0","1.20.1-47.2.0","1.20.1-a/b"],"1.7.10":["1.7.10-10.13.4.1614-1.7.10"]})");
        services_.neoforge_versions({"21.1.76", "21.1.77"});
    }
};

TEST_F(ForgeGeneratorTest, AForgeVersionIsFoundAsChosenOrInItsSecondForm) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"1.20.1", "47.2.0", "47.2.0"},
        {"1.7.10", "10.13.4.1614", "10.13.4.1614-1.7.10"},
        {"1.7.10", "10.13.4.1614-1.7.10", "10.13.4.1614-1.7.10"},
    };
    for (const auto& [game, chosen, resolved] : cases) {
        EXPECT_EQ(generator(Loader::Forge, game, chosen).resolve_loader_version(runtime_.context()).value(), resolved) << chosen;
    }
    EXPECT_EQ(generator(Loader::Neoforge, "1.21.1", "21.1.77").resolve_loader_version(runtime_.context()).value(), "21.1.77");
}

TEST_F(ForgeGeneratorTest, AVersionTheListLacksFailsWithTheVersionAsChosen) {
    const std::tuple<Loader, std::string, std::string, std::string> cases[] = {
        {Loader::Forge, "1.20.1", "47.9.9", "Forge version 47.9.9 not found for minecraft 1.20.1"},
        {Loader::Forge, "1.20.1", "", "Forge version  not found for minecraft 1.20.1"},
        {Loader::Forge, "1.21.1", "47.2.0", "Forge version 47.2.0 not found for minecraft 1.21.1"},
        {Loader::Neoforge, "1.21.1", "21.1.78", "Neoforge version 21.1.78 not found for minecraft 1.21.1"},
        {Loader::Neoforge, "1.21.1", "21.1.77-1.21.1", "Neoforge version 21.1.77-1.21.1 not found for minecraft 1.21.1"},
    };
    for (const auto& [loader, game, chosen, logged] : cases) {
        logs::LogCapture log;
        const auto result = generate(loader, game, chosen);
        ASSERT_FALSE(result.ok()) << chosen;
        EXPECT_TRUE(result.error().is(ForgeError::ForgeVersionNotFound));
        EXPECT_EQ(result.error().message(), (ForgeVersionNotFound{chosen, game}.to_string()));  // "Forge" for NeoForge too
        EXPECT_EQ(forge_lines(log, logs::Level::Error), std::vector<std::string>{logged});
        EXPECT_EQ(forge_lines(log, logs::Level::Info).front(),
                  std::string("Generating ") + std::string(display_name(loader)) + " instance \"Modded\", minecraft version " + game);
    }
    EXPECT_FALSE(fs::exists(launcher_dir_ / ".forge"));
    EXPECT_FALSE(fs::exists(launcher_dir_ / ".neoforge"));
}

TEST_F(ForgeGeneratorTest, AVersionThatIsNoDirectoryNameIsRefused) {
    const auto result = generate(Loader::Forge, "1.20.1", "a/b");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message().find("\"1.20.1-a/b\""), std::string::npos) << result.error().message();
    EXPECT_FALSE(fs::exists(launcher_dir_ / ".forge"));
}

TEST_F(ForgeGeneratorTest, AVersionListThatCannotBeFetchedFailsTheRun) {
    LoaderEndpoints endpoints = services_.endpoints();
    endpoints.neoforge_maven = server_.url("/absent");
    const ForgeGenerator neoforge("Modded", official_.entry("1.21.1"), "21.1.77", std::make_shared<progress::NoProgressBar<std::string>>(),
                                  Loader::Neoforge, endpoints, temp_dir_.path());
    const auto result = neoforge.generate(launcher_dir_.path(), runtime_.context());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().find_http()->status, 404);
    EXPECT_TRUE(fs::exists(launcher_dir_ / "versions/1.21.1/1.21.1.json"));  // what was done stays
}

}  // namespace
}  // namespace shared::loader_generator
