/*
 * Gives the Forge and NeoForge tests one set-up in which a complete generator run needs no outside
 * service. One loopback server carries both the official and the loader service, and the generator
 * gets its addresses from there. Launcher files and temporary files go into separate directories,
 * so tests can inspect each alone.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "loader_generator/forge.hpp"
#include "logs/logs.hpp"
#include "runtime/runtime.hpp"
#include "support/fake_loader_services.hpp"
#include "support/fake_official_service.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

namespace shared::loader_generator {

// Forge and NeoForge generators against the loopback official and loader services, writing into
// a fresh launcher directory.
class ForgeFixture : public ::testing::Test {
protected:
    // Reads reserved_ at the time of the call, so a test has to fill it first.
    ForgeGenerator generator(Loader loader, const std::string& game_version, const std::string& loader_version) const {
        return ForgeGenerator("Modded", official_.entry(game_version), loader_version,
                              std::make_shared<progress::NoProgressBar<std::string>>(), loader, services_.endpoints(), temp_dir_.path(),
                              reserved_);
    }
    // The token reaches the run through the context, so a test can cancel it; the default token
    // never requests a stop.
    Result<GeneratorResult> generate(Loader loader, const std::string& game_version, const std::string& loader_version,
                                     std::stop_token token = {}) {
        return generator(loader, game_version, loader_version).generate(launcher_dir_.path(), runtime_.context(std::move(token)));
    }
    static std::vector<std::string> forge_lines(const logs::LogCapture& log, logs::Level level) {
        return test_support::log_lines(log, "shared::loader_generator::forge", level);
    }

    // Has to be declared before the two services, which are constructed from it.
    test_support::TestServer server_;
    test_support::FakeOfficialService official_{server_};
    test_support::FakeLoaderServices services_{server_};
    test_support::TempDir launcher_dir_;
    test_support::TempDir temp_dir_;
    ReservedIds reserved_;
    runtime::Runtime runtime_{"forge-test"};
};

}  // namespace shared::loader_generator
