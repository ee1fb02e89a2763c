/*
 * Drives the device sign-in against a local authorization server whose poll answers are scripted,
 * with a fake clock in place of the waits between polls. The server's answers still arrive in real
 * time, so the tests alternate between waiting for a timer to be armed and moving the clock on to
 * it. The fixture's Run does so poll by poll and records each wait; the lifetime test drives the
 * flow itself because it needs one long jump.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/FakeClock.h"
#include "fakes/OAuthServerPeer.h"
#include "mail/oauth/SignInFlows.h"
#include "support/TestSupport.h"
#include "texts/InterfaceTexts.h"

namespace {

class DeviceSignInTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TOOL(openssl, TestCertificates::kOpenssl);
        std::string error;
        certificates_ = SharedTestCertificates(error);
        // A fatal failure in SetUp keeps the test body from running, so the bodies may dereference
        // certificates_ unchecked.
        ASSERT_NE(certificates_, nullptr) << error;
    }

    // Runs a device sign-in whose polls the server answers as |script| says, moving the clock
    // on to each poll; |waits| hears how long each poll was waited for.
    SignInResult Run(const QString& script, std::vector<std::chrono::milliseconds>& waits) {
        // EXPECT rather than ASSERT, which needs a function returning void.
        EXPECT_TRUE(server.Start(*certificates_, {"--device", script}));
        OAuthClient client(certificates_->CaFile().toStdString());
        OAuthSettings settings;
        settings.clientId = OAuthServerPeer::kClient;
        settings.tokenUrl = server.Url("/token");
        settings.deviceUrl = server.Url("/devicecode");
        DeviceSignIn flow(client, settings, clock);
        std::optional<DevicePrompt> prompt;
        std::optional<SignInResult> result;
        flow.OnPrompt = [&](const DevicePrompt& shown) { prompt = shown; };
        flow.OnDone = [&](const SignInResult& ended) { result = ended; };
        flow.Start();
        // The next poll is armed once the last answer was read: it is the nearer timer, the
        // code's expiry (60 s) the farther.
        const auto pollArmed = [&] {
            // The 30 s limit keeps the expiry from passing for a poll while an answer is on its
            // way. The longest script here waits 14 s in all, which leaves 46 s to the expiry; a
            // script whose waits add up to more than 30 s would break this.
            return result.has_value() ||
                   (clock.UntilNext() && *clock.UntilNext() < std::chrono::seconds(30));
        };
        for (int polls = 0; !result && polls < 10; ++polls) {
            if (!testsupport::WaitUntil(pollArmed, 10000) || result) {
                break;
            }
            waits.push_back(*clock.UntilNext());
            clock.Advance(*clock.UntilNext());
        }
        // Matters when the tenth poll ended the loop, as its answer may still be under way.
        testsupport::WaitUntil([&] { return result.has_value(); }, 10000);
        EXPECT_TRUE(prompt.has_value());
        if (prompt) {
            EXPECT_EQ(prompt->userCode, "WDJB-MJHT");
        }
        return result.value_or(SignInResult{false, {}, "no end"});
    }

    const TestCertificates* certificates_ = nullptr;
    OAuthServerPeer server;
    FakeClock clock;
};

}  // namespace

// Polls at the server's interval (1 s), five seconds more after each slow_down.
TEST_F(DeviceSignInTest, PendingAndSlowDownAreWaitedOutAtTheServersInterval) {
    std::vector<std::chrono::milliseconds> waits;
    // Four polls for three scripted answers: pending after 1 s, slow_down after 1 s, pending after
    // 1 + 5 = 6 s, then the grant after another 6 s, since the longer interval stays.
    const SignInResult result = Run("authorization_pending,slow_down,authorization_pending", waits);
    ASSERT_TRUE(result.ok) << result.failure.toStdString();
    EXPECT_FALSE(result.grant.refreshToken.empty());
    using std::chrono::seconds;
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{seconds(1), seconds(1), seconds(6),
                                                             seconds(6)}));
}

TEST_F(DeviceSignInTest, ARefusalOrAnExpiredCodeEndsTheSignIn) {
    struct Case {
        const char* script;
        int text;
    };
    for (const Case& c : {Case{"access_denied", texts::SignInDenied},
                          Case{"authorization_pending,expired_token", texts::SignInExpired}}) {
        SCOPED_TRACE(c.script);
        // Run starts the server with a new script, so that of the previous case must end first; on
        // the first pass nothing runs and Stop returns at once.
        server.Stop();
        std::vector<std::chrono::milliseconds> waits;
        const SignInResult result = Run(c.script, waits);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.failure, LoadQText(c.text));
    }
}

// The code's lifetime bounds the wait even when the server keeps saying "pending".
TEST_F(DeviceSignInTest, TheCodesLifetimeEndsAnEndlessWait) {
    std::vector<std::chrono::milliseconds> waits;
    QStringList pending;
    // At one poll a second, 70 answers outlast the 60 s lifetime, so the script cannot run out
    // first.
    for (int i = 0; i < 70; ++i) {
        pending << "authorization_pending";
    }
    ASSERT_TRUE(server.Start(*certificates_, {"--device", pending.join(',')}));
    OAuthClient client(certificates_->CaFile().toStdString());
    OAuthSettings settings;
    settings.clientId = OAuthServerPeer::kClient;
    settings.tokenUrl = server.Url("/token");
    settings.deviceUrl = server.Url("/devicecode");
    DeviceSignIn flow(client, settings, clock);
    std::optional<SignInResult> result;
    flow.OnDone = [&](const SignInResult& ended) { result = ended; };
    flow.Start();
    // Advancing earlier would spend the 61 s before any timer is set.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return clock.UntilNext().has_value(); }, 10000));
    clock.Advance(std::chrono::seconds(61));  // the server's codes live 60 s
    ASSERT_TRUE(testsupport::WaitUntil([&] { return result.has_value(); }, 10000));
    EXPECT_FALSE(result->ok);
    EXPECT_EQ(result->failure, LoadQText(texts::SignInExpired));
}
