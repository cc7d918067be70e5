/*
 * Loads and saves the accounts file as JSON and answers lookups over the stored and the confirmed
 * accounts. Loading fills the stored map and saving writes that map alone, so an account that is
 * only among the confirmed ones does not reach the disk. Failures are logged here and not
 * returned: a failed load gives empty storage, and a caller of save is not told that it failed.
 */
#include "auth/auth_storage.hpp"

#include <set>

#include "auth/token_safe_reading.hpp"
#include "files/file_io.hpp"
#include "json/json.hpp"
#include "logs/logs.hpp"
#include "paths/paths.hpp"
#include "utils/damaged_file.hpp"

namespace launcher::auth {

namespace fs = std::filesystem;

namespace {

constexpr shared::logs::Target kLog{"launcher::auth::auth_storage"};

// The accounts file holds tokens: only its owner may read it.
constexpr mode_t kAccountsFileMode = 0600;

// Has no result because load_from returns empty storage whether or not the move worked; the
// outcome only decides which line is logged.
void move_aside(const fs::path& file, const shared::Error& reason) {
    auto moved = utils::move_damaged_file_aside(file);
    if (!moved) {
        kLog.error("Accounts file {} is unusable ({}) and could not be moved aside ({}); it will be replaced on the next save",
                   file.string(), reason.full_description(), moved.error().full_description());
        return;
    }
    kLog.warn("Accounts file {} is unusable ({}); moved it to {} and starting without accounts", file.string(),
              reason.full_description(), moved->string());
}

shared::Status write_accounts(const fs::path& file, const AuthStorage::Accounts& accounts) {
    // The parent directory has to exist before the file can be written, which matters on a first
    // save.
    TRY(shared::paths::parent_created(file));
    return shared::files::write_file_atomically(file, shared::json::write(accounts), kAccountsFileMode);
}

}  // namespace

AuthStorage AuthStorage::load(const config::Config& config) {
    auto launcher_dir = config.get_launcher_dir();
    if (!launcher_dir) {
        kLog.error("Failed to load accounts:\n{}", launcher_dir.error().full_description());
        return {};
    }
    return load_from(*launcher_dir / kAuthDataFileName);
}

AuthStorage AuthStorage::load_from(const fs::path& file) {
    std::error_code ec;
    // Only a path that does not exist counts as having no accounts. symlink_status does not follow
    // links, so a dangling link goes on to the read below, as does a path whose status cannot be
    // obtained.
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) return {};

    auto text = utils::read_stored_text(file);
    if (!text) {
        move_aside(file, text.error());
        return {};
    }
    // Text that does not parse as accounts is handled like an unreadable file: the whole file is
    // moved aside and no part of it is kept.
    auto accounts = shared::json::read<Accounts>(*text, kTokenSafeReading);
    if (!accounts) {
        move_aside(file, accounts.error());
        return {};
    }
    return AuthStorage{.stored_accounts = std::move(accounts).value(), .confirmed_accounts = {}};
}

std::optional<AuthStorage::Found> AuthStorage::get_by_id(std::string_view backend_id, std::string_view username) const {
    // The views are turned into strings because these maps compare with std::less<std::string>,
    // which cannot look up a string_view. The returned pointer refers into the map, and the
    // callers below copy the account from it.
    const auto find_in = [&](const Accounts& accounts) -> const AuthData* {
        const auto backend = accounts.find(std::string(backend_id));
        if (backend == accounts.end()) return nullptr;
        const auto account = backend->second.find(std::string(username));
        return account == backend->second.end() ? nullptr : &account->second;
    };
    // An account in both maps comes back with the confirmed copy's tokens and the flag true.
    if (const AuthData* confirmed = find_in(confirmed_accounts)) return Found{*confirmed, true};
    if (const AuthData* stored = find_in(stored_accounts)) return Found{*stored, false};
    return std::nullopt;
}

std::vector<std::string> AuthStorage::get_id_nicknames(std::string_view backend_id) const {
    // The set removes names present in both maps and sorts the rest: bob confirmed with alice and
    // bob stored gives alice, bob.
    std::set<std::string> names;
    for (const Accounts* accounts : {&confirmed_accounts, &stored_accounts}) {
        if (const auto backend = accounts->find(std::string(backend_id)); backend != accounts->end()) {
            for (const auto& [name, account] : backend->second) names.insert(name);
        }
    }
    return {names.begin(), names.end()};
}

std::vector<std::pair<std::string, std::string>> AuthStorage::get_all_entries() const {
    // Pairs are ordered by backend id, then by name, and one name under two backends stays two
    // entries.
    std::set<std::pair<std::string, std::string>> entries;
    for (const Accounts* accounts : {&confirmed_accounts, &stored_accounts}) {
        for (const auto& [backend_id, names] : *accounts) {
            for (const auto& [name, account] : names) entries.emplace(backend_id, name);
        }
    }
    return {entries.begin(), entries.end()};
}

void AuthStorage::save(const config::Config& config) const {
    auto launcher_dir = config.get_launcher_dir();
    if (!launcher_dir) {
        kLog.error("Failed to save accounts:\n{}", launcher_dir.error().full_description());
        return;
    }
    save_to(*launcher_dir / kAuthDataFileName);
}

void AuthStorage::save_to(const fs::path& file) const {
    if (auto written = write_accounts(file, stored_accounts); !written) {
        kLog.error("Failed to save accounts:\n{}", written.error().full_description());
    }
}

}  // namespace launcher::auth
