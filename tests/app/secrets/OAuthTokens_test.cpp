/*
 * Checks how OAuthTokenSource turns a stored refresh token into access tokens, reuses them until
 * shortly before they expire and reports failures. StartServer comes first in each test: it starts
 * a token server and fills the settings and the keyring key. The test then plants a refresh token
 * in the in-memory backend, fetches, and compares the result with the backend's entries and the
 * server's request counts. Time moves only through FakeClock where expiry matters, so most of an
 * hour passes without waiting.
 */
#include "app/core/secrets/OAuthTokens.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>
#include <map>
#include <memory>

#include "app/FakeClock.h"
#include "fakes/MemoryKeyring.h"
#include "fakes/OAuthServerPeer.h"
#include "support/TestSupport.h"

namespace {

class OAuthTokensTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TOOL(openssl, TestCertificates::kOpenssl);
        std::string error;
        certificates_ = SharedTestCertificates(error);
        ASSERT_NE(certificates_, nullptr) << error;
        // The keyring and the tests share one backend, so a test can plant or read an entry
        // without going through the keyring.
        keyring = std::make_shared<Keyring>(QStringLiteral("tolvane-test"), backend);
    }

    bool StartServer(int lifetime, QStringList seeds = {"rt-seed"}) {
        QStringList extra{"--lifetime", QString::number(lifetime)};
        for (const QString& seed : seeds) {
            extra << "--seed-refresh" << seed;
        }
        if (!server.Start(*certificates_, extra)) {
            return false;
        }
        settings.server = "smtp.example.org";
        settings.user = "moi@example.org";
        settings.caFile = certificates_->CaFile().toStdString();
        settings.login = LoginKind::OAuth2;
        settings.oauth.clientId = OAuthServerPeer::kClient;
        settings.oauth.tokenUrl = server.Url("/token");
        // Derived from the settings, so it must come after they are filled in; until then the key
        // is empty.
        key = OAuthKeyringKey(settings, ConfigIni());
        return true;
    }

    std::filesystem::path ConfigIni() const { return dir.filePath("config.ini").toStdString(); }

    TokenResult Fetch(OAuthTokenSource& source) {
        std::optional<TokenResult> answer;
        // The answer may come after Fetch returns, so the wait below goes on until the callback
        // has filled it. On a timeout the test gets an empty result along with the failure.
        source.Fetch(settings, [&](TokenResult result) { answer = std::move(result); });
        EXPECT_TRUE(testsupport::WaitUntil([&] { return answer.has_value(); }, 20000));
        return answer.value_or(TokenResult{});
    }

    // Counts successful renewals only; refusals are counted under invalid_grant, so they leave
    // this number alone.
    int Refreshes() const { return server.Count("refresh_token", "ok"); }

    const TestCertificates* certificates_ = nullptr;
    QTemporaryDir dir;
    std::shared_ptr<MemoryKeyring> backend = std::make_shared<MemoryKeyring>();
    std::shared_ptr<Keyring> keyring;
    OAuthServerPeer server;
    SubmissionSettings settings;
    QString key;
    FakeClock clock;
};

}  // namespace

// An hour's token is used for 55 minutes, then renewed; every renewal's rotated refresh token
// is in the keyring before the access token is given, and the spent one is gone.
TEST_F(OAuthTokensTest, TheTokenIsRenewedAFewMinutesBeforeItExpiresAndTheRotatedOneStored) {
    ASSERT_TRUE(StartServer(3600));
    backend->entries[key] = "rt-seed";
    OAuthTokenSource source(ConfigIni(), keyring, clock);

    const TokenResult first = Fetch(source);
    ASSERT_TRUE(first.token) << first.error.toStdString();
    EXPECT_EQ(*first.token, server.CurrentAccessToken());
    EXPECT_EQ(Refreshes(), 1);
    const QString rotated = backend->entries[key];
    EXPECT_NE(rotated, "rt-seed");
    EXPECT_EQ(rotated.toStdString(), server.Secrets().back());

    // 54 of 60 minutes leave six, more than the five-minute margin, so the same token is given.
    // Two more minutes leave four, and the next fetch must renew.
    clock.Advance(std::chrono::minutes(54));
    EXPECT_EQ(Fetch(source).token, first.token);
    EXPECT_EQ(Refreshes(), 1) << "a token valid for six more minutes was renewed";

    clock.Advance(std::chrono::minutes(2));
    const TokenResult renewed = Fetch(source);
    ASSERT_TRUE(renewed.token) << renewed.error.toStdString();
    EXPECT_NE(renewed.token, first.token);
    EXPECT_EQ(Refreshes(), 2);
    EXPECT_NE(backend->entries[key], rotated);
    EXPECT_EQ(backend->entries[key].toStdString(), server.Secrets().back());
}

// A token that lives less than the margin is given once as it comes: each mail costs one
// renewal, never a loop of them.
TEST_F(OAuthTokensTest, AShortLivedTokenIsUsedAtOnceAndRenewedOncePerFetch) {
    // 60 seconds is below the five-minute margin, so each token is already due for renewal when it
    // arrives. The clock is not moved: the margin alone makes each of the three fetches cost one
    // renewal.
    ASSERT_TRUE(StartServer(60));
    backend->entries[key] = "rt-seed";
    OAuthTokenSource source(ConfigIni(), keyring, clock);
    for (int fetch = 1; fetch <= 3; ++fetch) {
        const TokenResult result = Fetch(source);
        ASSERT_TRUE(result.token) << result.error.toStdString();
        EXPECT_EQ(*result.token, server.CurrentAccessToken());
        EXPECT_EQ(Refreshes(), fetch);
    }
}

// invalid_grant is told once; the provider is not asked again for the same refresh token,
// and a new sign-in (another refresh token stored) is taken at once.
TEST_F(OAuthTokensTest, ARevokedConsentIsToldOnceUntilTheAccountIsConnectedAgain) {
    ASSERT_TRUE(StartServer(3600, {"rt-seed", "rt-new-sign-in"}));
    OAuthTokenSource source(ConfigIni(), keyring, clock);

    const TokenResult none = Fetch(source);
    EXPECT_FALSE(none.token);
    EXPECT_EQ(static_cast<int>(none.failure), static_cast<int>(TokenResult::Failure::SignIn));
    EXPECT_FALSE(none.toldBefore);

    backend->entries[key] = "rt-seed";
    server.Revoke(true);
    const TokenResult revoked = Fetch(source);
    EXPECT_FALSE(revoked.token);
    EXPECT_EQ(static_cast<int>(revoked.failure), static_cast<int>(TokenResult::Failure::SignIn));
    // Still new, although the fetch before also ended in SignIn: having told of an empty keyring
    // does not cover a refused token.
    EXPECT_FALSE(revoked.toldBefore);
    EXPECT_TRUE(revoked.error.contains("invalid_grant")) << revoked.error.toStdString();
    const int asked = server.Count("refresh_token", "invalid_grant");
    EXPECT_EQ(asked, 1);

    const TokenResult again = Fetch(source);
    EXPECT_TRUE(again.toldBefore);
    EXPECT_EQ(again.error, revoked.error);
    EXPECT_EQ(server.Count("refresh_token", "invalid_grant"), asked) << "asked again";

    server.Revoke(false);
    // The same source object still remembers the refusal of the first seed; a different stored
    // token must get past it.
    backend->entries[key] = "rt-new-sign-in";
    const TokenResult connected = Fetch(source);
    ASSERT_TRUE(connected.token) << connected.error.toStdString();
    EXPECT_EQ(Refreshes(), 1);
}

// A token endpoint that cannot be reached is a failure for now, never a sign-in to redo.
TEST_F(OAuthTokensTest, AnUnreachableEndpointIsAFailureForNow) {
    ASSERT_TRUE(StartServer(3600));
    backend->entries[key] = "rt-seed";
    // Started and then stopped, so the settings hold a complete token URL at which nothing answers
    // any more.
    server.Stop();
    OAuthTokenSource source(ConfigIni(), keyring, clock);
    source.Timeout = std::chrono::seconds(5);
    const TokenResult result = Fetch(source);
    EXPECT_FALSE(result.token);
    EXPECT_EQ(static_cast<int>(result.failure), static_cast<int>(TokenResult::Failure::Transient));
    // The refresh token must outlive the failure, or a network outage would force a new sign-in.
    EXPECT_EQ(backend->entries[key], "rt-seed");
}
