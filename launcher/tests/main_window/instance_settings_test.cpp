/*
 * Checks how the instance settings turn a slider position, a typed memory text or a picked Java
 * path into the value stored for an instance. The first test works on the conversion functions
 * alone, with the machine's memory passed in. The others open the launcher on one published
 * instance named Alpha, bring its configuration to a known state and then call the functions
 * behind the controls. Their results are read from the app's configuration in memory, from the
 * saved file, or from both.
 */
#include "app/instance_settings.hpp"

#include <gtest/gtest.h>

#include "app/instance_row.hpp"
#include "platform/platform.hpp"
#include "support/main_window_fixture.hpp"

namespace launcher::app {
namespace {

namespace fs = std::filesystem;
using test_support::root_document;

constexpr std::uint64_t kKib = 1024;

// The slider begins at 512 MiB and its span is added on top. With 1536 MiB the span is 1024, so
// position 768/1024 means 512 + 768 = 1280, which is 2.5 steps of 512 and rounds to 3 steps,
// 1536M. One MiB less, 1279, falls to 2 steps, 1024M.
TEST(MemorySlider, MapsPositionsAndTypedTextsToMultiplesOf512) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> total_mib;
        // A row sets either position or typed. With neither, the test would dereference an empty
        // optional.
        std::optional<double> position;   // the slider moved here
        std::optional<std::string> typed;  // or this typed
        std::string setting;
        std::optional<double> expected_position;
    };
    const Case cases[] = {
        {"at 0", 16384, 0.0, std::nullopt, "512M", std::nullopt},
        {"at 1 on 16384 MiB", 16384, 1.0, std::nullopt, "16384M", std::nullopt},
        {"at 1 on 16000 MiB", 16000, 1.0, std::nullopt, "15872M", std::nullopt},
        {"a half rounds up", 1536, 768.0 / 1024, std::nullopt, "1536M", std::nullopt},
        {"just under a half rounds down", 1536, 767.0 / 1024, std::nullopt, "1024M", std::nullopt},
        {"at 1, memory unknown", std::nullopt, 1.0, std::nullopt, "65536M", std::nullopt},
        {"8G typed", 16384, std::nullopt, "8G", "8192M", (8192.0 - 512) / 15872},
        {"mebibytes typed", 16384, std::nullopt, "2048", "2048M", (2048.0 - 512) / 15872},
        {"unreadable", 16384, std::nullopt, "lots", "4096M", (4096.0 - 512) / 15872},
        {"beyond the machine", 16384, std::nullopt, "100G", "16384M", 1.0},
        {"below the slider", 16384, std::nullopt, "100M", "512M", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is in MiB but the functions take KiB: 16384 becomes 16777216. An unknown total
        // stays empty rather than turning into 0.
        const std::optional<std::uint64_t> total_kib = c.total_mib ? std::optional(*c.total_mib * kKib) : std::nullopt;
        const std::uint64_t span = memory_span(total_kib);
        const double position = c.typed ? slider_position_of_typed(*c.typed, span, total_kib) : *c.position;
        if (c.expected_position) {
            EXPECT_NEAR(position, *c.expected_position, 1e-9);
        }
        // Typed rows make the whole round trip, from text to position to setting, so a text that
        // can't be read ends at 4096M and one out of range at the nearest end of the slider.
        EXPECT_EQ(slider_setting(position, span), c.setting);
    }
    // Adding the 512 of the lower end gives 65536 MiB, the top of the slider when the machine's
    // memory is unknown.
    EXPECT_EQ(memory_span(std::nullopt), 65024U);
    EXPECT_EQ(memory_span(256 * kKib), 1U);  // never a division by zero
}

struct InstanceSettingsTest : ::testing::Test, test_support::MainWindowFixture {

    // Returns void because the ASSERT macros leave a failing function with a plain return.
    void open_settings_for(int java_major) {
        publish({{"Alpha", root_document(service, "alpha-1.0", static_cast<std::uint64_t>(java_major))}});
        dirs.config.java_paths["Alpha"] = "/earlier/java";
        dirs.config.xmx["Alpha"] = "4096M";
        open();
        ASSERT_TRUE(frames_until([&] { return selected_metadata() != nullptr; }));
        // The check the metadata started must not overwrite what the test looks at.
        ASSERT_TRUE(settle());
        app->config.java_paths["Alpha"] = "/earlier/java";
        ASSERT_TRUE(app->config.save().ok());
        // Must follow the restored path: the tests expect the text field to show "/earlier/java"
        // when nothing is chosen.
        open_instance_settings(*app);
    }
};

TEST_F(InstanceSettingsTest, AChosenJavaIsStoredOnlyWhenItReportsTheRequiredVersion) {
    const fs::path java = tools / "picked/bin/java";
    test_support::write_fake_java(java, test_support::reporting("17.0.9"));
    struct Case {
        const char* name;
        int required;
        bool zenity;
        int zenity_status;
        std::optional<std::string> shown;
        std::string stored;
    };
    const Case cases[] = {
        {"a matching java", 17, true, 0, java.string(), java.string()},
        {"another major version", 21, true, 0, "Invalid Java Installation", "/earlier/java"},
        {"the dialog cancelled", 17, true, 1, "/earlier/java", "/earlier/java"},
        {"no dialog program", 17, false, 0, "/earlier/java", "/earlier/java"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the program an earlier row may have left, so that the last row really runs
        // without one. Removing a file that isn't there is no error.
        fs::remove(tools / "bin/zenity");
        if (c.zenity) fake_zenity(java.string(), c.zenity_status);
        open_settings_for(c.required);

        choose_java_path(*app, *selected_metadata(), shared::platform::choose_file());
        // A refused Java puts the message in the text field while the configuration keeps the
        // earlier path, which is why the two are checked apart.
        EXPECT_EQ(app->settings_state.java_path_text, c.shown);
        EXPECT_EQ(app->config.java_paths.at("Alpha"), c.stored);
        EXPECT_EQ(saved_config().java_paths.at("Alpha"), c.stored);
        if (c.zenity) {
            EXPECT_EQ(test_support::read_all(tools / "zenity-args"), "--file-selection\n");
        }
        // The app goes before its directory does, and the next row opens on an empty one.
        app.reset();
        fs::remove_all(dirs.launcher_dir());
    }
}

TEST_F(InstanceSettingsTest, EveryMoveOfTheSliderIsStoredAndSaved) {
    open_settings_for(17);
    const float before = app->settings_state.memory_slider;
    // The last argument is the position before the player's input; the function compares it with
    // the current one to tell whether there is anything to store.
    apply_memory_slider(*app, *selected_metadata(), before);  // unchanged: nothing stored
    EXPECT_EQ(app->config.xmx.at("Alpha"), "4096M");

    type_memory(*app, "8G");
    apply_memory_slider(*app, *selected_metadata(), before);
    EXPECT_EQ(app->config.xmx.at("Alpha"), "8192M");
    EXPECT_EQ(saved_config().xmx.at("Alpha"), "8192M");

    const float typed = app->settings_state.memory_slider;
    // The top of the slider gives 16384M, so the fixture's machine counts as having 16384 MiB.
    app->settings_state.memory_slider = 1.0F;
    apply_memory_slider(*app, *selected_metadata(), typed);
    EXPECT_EQ(saved_config().xmx.at("Alpha"), "16384M");
}

}  // namespace
}  // namespace launcher::app
