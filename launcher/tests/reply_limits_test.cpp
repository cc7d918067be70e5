// Every reply read into memory stops at the limit of its kind: a sign-in reply, the instance list, a
// loader catalogue and the update archive, each served over its limit by the announced length,
// over it while streaming without a length, and exactly at it.
#include <functional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "auth/telegram.hpp"
#include "self_update/update_service.hpp"
#include "progress/progress_bar.hpp"
#include "support/fake_clock.hpp"
#include "support/fake_update_service.hpp"
#include "utils/connect_error.hpp"
#include "loader_generator/fabric.hpp"
#include "runtime/runtime.hpp"
#include "version/version_manifest.hpp"

namespace launcher {
namespace {

namespace http = shared::http;
using test_support::TestServer;

struct Kind {
    const char* name;
    std::uint64_t limit;
    std::string path;
    std::string reply;  // a genuine reply of this kind, padded with blanks to the size served
    std::function<shared::Status(const TestServer&)> request;
};

TEST(ReplyLimits, AReplyStopsAtTheLimitOfItsKindAndFailsAsARequestNotAsOffline) {
    const Kind kinds[] = {
        {"sign-in reply", http::kSignInReplyLimit.bytes, "/tg/login/profile", R"({"uuid":"u","username":"Steve"})",
         [](const TestServer& server) -> shared::Status {
             auth::telegram::TGAuthProvider provider(server.url("/tg"), "https://t.me/", http::Client::create(),
                                                     std::make_shared<test_support::FakeClock>());
             TRY(provider.get_user_info("token", {}));
             return {};
         }},
        {"instance list", http::kManifestLimit.bytes, "/data/version_manifest.json", R"({"versions":[]})",
         [](const TestServer& server) -> shared::Status {
             shared::runtime::Runtime runtime("test");
             TRY(shared::version::VersionManifest::fetch(server.url("/data/version_manifest.json"), runtime.context()));
             return {};
         }},
        {"loader catalogue", http::kLoaderCatalogueLimit.bytes, "/fabric/v2/versions/loader/1.20.1", "[]",
         [](const TestServer& server) -> shared::Status {
             shared::runtime::Runtime runtime("test");
             TRY(shared::loader_generator::FabricVersionsMeta::fetch(server.url("/fabric"), "1.20.1", runtime.context()));
             return {};
         }},
        {"update archive", 1 << 20, test_support::FakeUpdateService::kArchivePath, "archive",
         [](const TestServer& server) -> shared::Status {
             const auto endpoints = self_update::UpdateEndpoints::from_base(server.url("/launcher"));
             shared::progress::NoProgressBar<lang::LangMessage> progress;
             TRY(self_update::download_new_launcher(endpoints, progress, {}, http::BodyLimit{1 << 20}));
             return {};
         }},
    };
    struct Serving {
        const char* name;
        std::function<void(TestServer&, const Kind&)> serve;
        bool fits;
    };
    const Serving servings[] = {
        // Far more announced than the limit, and then the connection is cut: only a check of the
        // announced length names the limit.
        {"announced over", [](TestServer& s, const Kind& k) { s.cut_body(k.path, std::size_t{1} << 40, std::string(4096, ' ')); }, false},
        // Much more than the limit without a length: reading it all would take eight times the limit.
        {"streamed over", [](TestServer& s, const Kind& k) { s.chunked_body(k.path, k.reply, 8 * k.limit); }, false},
        {"exactly at the limit", [](TestServer& s, const Kind& k) { s.chunked_body(k.path, k.reply, k.limit); }, true},
    };
    for (const Kind& kind : kinds) {
        for (const Serving& serving : servings) {
            SCOPED_TRACE(fmt::format("{}, {}", kind.name, serving.name));
            TestServer server;
            serving.serve(server, kind);
            const shared::Status status = kind.request(server);
            ASSERT_EQ(status.ok(), serving.fits) << (status ? "" : status.error().full_description());
            if (serving.fits) continue;
            EXPECT_TRUE(status.error().is(http::BodyLimitError::TooLarge));
            const std::string description = status.error().full_description();
            EXPECT_NE(description.find(server.url(kind.path)), std::string::npos) << description;
            EXPECT_NE(description.find(fmt::format("limit of {} bytes", kind.limit)), std::string::npos) << description;
            EXPECT_FALSE(shared::utils::is_connect_error(status.error()));
        }
    }
}

}  // namespace
}  // namespace launcher
