#pragma once

#include <gtest/gtest.h>

#include <stop_token>

#include "auth/auth_message_provider.hpp"
#include "support/fake_auth_services.hpp"
#include "support/fake_opener.hpp"

namespace test_support {

// What a test of a backend's sign-in needs: the fake services, an opener that only records (no
// browser ever starts), the prompt channel of the sign-in and its stop source.
class SignInFixture : public ::testing::Test {
protected:
    FakeOpener opener;
    FakeAuthServices services;
    launcher::auth::AuthMessageProvider messages{launcher::tasks::GuiContext()};
    std::stop_source stop;
};

}  // namespace test_support
