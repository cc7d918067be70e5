#pragma once

// What the accounts section lives among in the main window: a launcher directory with its
// configuration, the account services on one loopback server, an opener that only records, a
// runtime and a window context that counts repaints; AccountsFixture adds frames built without a
// display.

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/auth_state.hpp"
#include "auth/auth_storage.hpp"
#include "gui/accounts_view.hpp"
#include "runtime/runtime.hpp"
#include "support/eventually.hpp"
#include "support/fake_auth_services.hpp"
#include "support/fake_opener.hpp"
#include "support/frames_until.hpp"
#include "support/headless_imgui.hpp"
#include "support/launcher_dirs.hpp"

namespace test_support {

using AccountKeys = std::set<std::pair<std::string, std::string>>;  // (backend id, user name)

inline AccountKeys account_keys(const launcher::auth::AuthStorage::Accounts& accounts) {
    AccountKeys keys;
    for (const auto& [backend_id, names] : accounts) {
        for (const auto& [name, account] : names) keys.emplace(backend_id, name);
    }
    return keys;
}

class AccountsWorld {
public:
    FakeOpener opener;
    FakeAuthServices services;
    LauncherDirs dirs;
    std::unique_ptr<shared::runtime::Runtime> runtime = std::make_unique<shared::runtime::Runtime>("accounts-test");
    std::atomic<int> repaints = 0;
    launcher::tasks::GuiContext gui{[this] { ++repaints; }};
    std::optional<launcher::app::AuthState> state;
    std::optional<launcher::app::AuthBackend> prescribed;
    bool dark_theme = true;

    launcher::config::Config& config() { return dirs.config; }

    launcher::app::AuthBackend telegram() const {
        return launcher::app::AuthBackend{launcher::app::AuthBackend::Telegram{.auth_base_url = services.telegram_base()}};
    }
    static launcher::app::AuthBackend offline() { return launcher::app::AuthBackend{launcher::app::AuthBackend::Offline{}}; }
    static launcher::app::AuthBackend microsoft() { return launcher::app::AuthBackend{launcher::app::AuthBackend::Microsoft{}}; }

    // An account in "auth_data.json" under `name`, before the state reads it; its record names the
    // user `user` when given (as an edited file may), else `name`.
    void store(const launcher::app::AuthBackend& backend, const std::string& name, std::optional<std::string> user = std::nullopt) {
        launcher::auth::AuthStorage storage = launcher::auth::AuthStorage::load(config());
        const std::string username = user.value_or(name);
        storage.stored_accounts[backend.get_id()].insert_or_assign(
            name, launcher::auth::AuthData{.access_token = "MARKER-" + name, .refresh_token = std::nullopt,
                                           .user_info = {.uuid = "uuid-" + username, .username = username}});
        storage.save(config());
    }
    // Selects `instance` and, when given, chooses an account for it (as a configuration of an
    // earlier run would).
    void select(const std::string& instance, const std::optional<launcher::app::AuthBackend>& backend = std::nullopt,
                const std::string& name = "") {
        config().selected_instance_name = instance;
        if (backend) config().auth_profiles[instance] = {.auth_backend_id = backend->get_id(), .username = name};
        ASSERT_TRUE(config().save().ok());
    }

    launcher::app::AuthState& make_state() { return make_state(gui); }
    launcher::app::AuthState& make_state(const launcher::tasks::GuiContext& window) {
        state.emplace(config(), window, services.settings());
        return *state;
    }

    // What is on disk.
    AccountKeys file_accounts() { return account_keys(launcher::auth::AuthStorage::load(config()).stored_accounts); }
    launcher::config::Config saved_config() { return launcher::config::Config::load().value(); }
    std::optional<launcher::config::AuthProfile> chosen(const std::string& instance) {
        const auto found = config().auth_profiles.find(instance);
        return found == config().auth_profiles.end() ? std::nullopt : std::optional(found->second);
    }
};

class AccountsFixture : public AccountsWorld {
public:
    HeadlessImGui imgui;

    // One frame of the main window as far as the accounts are concerned: the result taken, then
    // the section drawn in a panel that fills the window.
    void frame() {
        imgui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration);
            state->update(*runtime, config());
            launcher::gui::render_accounts_section(*state, config(), *runtime, prescribed, dark_theme);
            ImGui::End();
        });
    }
    // Frames until one is drawn in the state `done` describes (false after the waiting time).
    template <class Done>
    bool frames_until(Done&& done) {
        return test_support::frames_until([&] { frame(); }, done);
    }
    // Frames until the sign-in task has been taken.
    bool frames_until_no_task() {
        return frames_until([&] { return !state->has_task(); });
    }
};

}  // namespace test_support
