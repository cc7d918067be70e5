/*
 * Checks how accounts are written to disk, read back and looked up. The fixture tests go through
 * save_to and load_from on a file in a temporary directory and inspect the exact text, the
 * permission bits and the captured log messages. The last test needs no file and looks at how
 * stored and confirmed accounts combine in memory. Access tokens contain the word MARKER, so a log
 * message that quotes account data can be found by a plain text search.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "auth/auth_storage.hpp"
#include "logs/logs.hpp"
#include "support/temp_dir.hpp"

namespace launcher::auth {
namespace {

namespace fs = std::filesystem;
using test_support::read_all;
using test_support::TempDir;
using test_support::write_all;

// The name runs through the fields, so account("Alex") has access token "MARKER-Alex", uuid
// "u-Alex" and username "Alex". Without a second argument the refresh token is absent, which the
// saved file shows as null.
AuthData account(std::string name, std::optional<std::string> refresh = std::nullopt) {
    return AuthData{.access_token = "MARKER-" + name, .refresh_token = std::move(refresh), .user_info = {.uuid = "u-" + name, .username = name}};
}

mode_t mode_of(const fs::path& path) {
    // Zeroed first, so if stat fails the mode reads as 0 and cannot pass for the expected 0600.
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask drops the file type bits, leaving the permissions to compare with an octal literal.
    return info.st_mode & 0777;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    // Directory iteration has no specified order, hence the sort below.
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class AuthStorageTest : public ::testing::Test {
protected:
    TempDir dir;
    // Built from dir, so it must be declared after it. Nothing is created here: the launcher
    // directory is missing until a test or save_to makes it.
    fs::path file = dir / "launcher" / "auth_data.json";
};

TEST_F(AuthStorageTest, SavesOnlyTheStoredAccountsOwnerOnlyAndReadsThemBack) {
    // A file that does not exist is an ordinary empty start.
    EXPECT_TRUE(AuthStorage::load_from(file).stored_accounts.empty());

    AuthStorage storage;
    storage.stored_accounts["microsoft"]["Alex"] = account("Alex", "MARKER-refresh");
    storage.stored_accounts["offline"]["Steve"] = account("Steve");
    // Confirmed accounts live in memory: Herobrine must be missing from the file text and from
    // what is loaded back.
    storage.confirmed_accounts["offline"]["Herobrine"] = account("Herobrine");
    storage.save_to(file);  // creates the launcher directory

    // Compares the whole text, so key order, the lack of whitespace and the explicit null for
    // Steve's missing refresh token are all part of the file format.
    EXPECT_EQ(read_all(file),
              R"({"microsoft":{"Alex":{"access_token":"MARKER-Alex","refresh_token":"MARKER-refresh","user_info":{"uuid":"u-Alex","username":"Alex"}}},)"
              R"("offline":{"Steve":{"access_token":"MARKER-Steve","refresh_token":null,"user_info":{"uuid":"u-Steve","username":"Steve"}}}})");
    EXPECT_EQ(mode_of(file), 0600U);

    const AuthStorage loaded = AuthStorage::load_from(file);
    EXPECT_EQ(loaded.stored_accounts, storage.stored_accounts);
    EXPECT_TRUE(loaded.confirmed_accounts.empty());
}

TEST_F(AuthStorageTest, AFileReadableByOthersBecomesOwnerOnlyWhenSaved) {
    fs::create_directories(file.parent_path());
    // The file has to exist beforehand with wider permissions, set by chmod because the mode of a
    // new file depends on the umask. A save that kept the old mode would leave 0644.
    write_all(file, "{}");
    ::chmod(file.c_str(), 0644);
    AuthStorage storage;
    storage.stored_accounts["offline"]["Steve"] = account("Steve");
    storage.save_to(file);
    EXPECT_EQ(mode_of(file), 0600U);
    EXPECT_EQ(AuthStorage::load_from(file).stored_accounts, storage.stored_accounts);
}

TEST_F(AuthStorageTest, ADamagedFileIsKeptAsideWithAWarningThatQuotesNothingOfIt) {
    // In order: an empty file, a missing field, a field of the wrong type, text cut off inside a
    // string, and bytes that are not valid UTF-8.
    const std::string damaged[] = {
        "",
        R"({"microsoft":{"Alex":{"access_token":"MARKER-token"}}})",  // no user_info
        R"({"microsoft":{"Alex":{"access_token":"a","user_info":"MARKER-token"}}})",
        R"({"microsoft":{"Alex":{"access_token":"MARKER-token)",
        "\xff\xfe",
    };
    for (const std::string& content : damaged) {
        // Starts each round with an empty directory. Copies kept aside in earlier rounds would
        // otherwise break the count of one name below.
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        write_all(file, content);
        shared::logs::LogCapture logs;

        EXPECT_TRUE(AuthStorage::load_from(file).stored_accounts.empty()) << content;
        const auto names = names_in(file.parent_path());
        // One name means the damaged file was moved, not copied: auth_data.json itself is gone,
        // and the next save cannot overwrite the content that was kept.
        ASSERT_EQ(names.size(), 1U) << content;
        EXPECT_TRUE(names[0].starts_with("auth_data.json.damaged-")) << names[0];
        EXPECT_EQ(read_all(file.parent_path() / names[0]), content);
        const auto warnings = logs.messages(shared::logs::Level::Warn);
        ASSERT_EQ(warnings.size(), 1U) << content;
        // A parser's error text may quote its input, which here would put a token into the log.
        EXPECT_EQ(warnings[0].find("MARKER"), std::string::npos) << warnings[0];
    }
}

TEST_F(AuthStorageTest, AFailedSaveIsLoggedAndChangesNothing) {
    fs::create_directories(file);  // a directory where the file belongs
    AuthStorage storage;
    storage.stored_accounts["offline"]["Steve"] = account("Steve");
    shared::logs::LogCapture logs;
    storage.save_to(file);
    const auto errors = logs.messages(shared::logs::Level::Error);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_TRUE(errors[0].starts_with("Failed to save accounts:\n")) << errors[0];
    EXPECT_EQ(errors[0].find("MARKER"), std::string::npos);
    // The accounts in memory survive the failed save.
    EXPECT_EQ(storage.stored_accounts.size(), 1U);
}

TEST(AuthStorage, LooksUpConfirmedAccountsFirstAndListsEachNameOnce) {
    AuthStorage storage;
    // The refresh tokens "stored" and "confirmed" tell the two Alex entries apart, since the other
    // fields are equal.
    storage.stored_accounts["microsoft"]["Alex"] = account("Alex", "stored");
    storage.stored_accounts["microsoft"]["Steve"] = account("Steve");
    storage.stored_accounts["offline"]["Steve"] = account("Steve");
    storage.confirmed_accounts["microsoft"]["Alex"] = account("Alex", "confirmed");
    storage.confirmed_accounts["telegram_https://tg"]["Kai"] = account("Kai");

    const auto alex = storage.get_by_id("microsoft", "Alex");
    ASSERT_TRUE(alex.has_value());
    EXPECT_TRUE(alex->confirmed);
    EXPECT_EQ(alex->auth_data.refresh_token, "confirmed");
    const auto steve = storage.get_by_id("microsoft", "Steve");
    ASSERT_TRUE(steve.has_value());
    EXPECT_FALSE(steve->confirmed);
    // Kai is known under another id, so a lookup has to match the id as well as the name.
    EXPECT_FALSE(storage.get_by_id("microsoft", "Kai").has_value());
    EXPECT_FALSE(storage.get_by_id("elyby_a_b", "Alex").has_value());

    // Alex is in both maps but appears once.
    EXPECT_EQ(storage.get_id_nicknames("microsoft"), (std::vector<std::string>{"Alex", "Steve"}));
    EXPECT_TRUE(storage.get_id_nicknames("unknown").empty());
    using Entry = std::pair<std::string, std::string>;
    // Entries are merged from both maps and ordered by id, then by name. Steve appears twice
    // because the same name under two ids is two accounts.
    EXPECT_EQ(storage.get_all_entries(), (std::vector<Entry>{{"microsoft", "Alex"}, {"microsoft", "Steve"}, {"offline", "Steve"},
                                                             {"telegram_https://tg", "Kai"}}));
    EXPECT_EQ(storage.confirmed_accounts.count("elyby_a_b"), 0U);  // looking up creates nothing
}

}  // namespace
}  // namespace launcher::auth
