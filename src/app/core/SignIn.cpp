/*
 * Signs in to the configured OAuth 2 account and keeps the resulting refresh token. The settings
 * are read and parsed first, and a refusal there returns 1 before any flow exists. Then the device
 * or the browser flow starts, and both end in one shared callback that stores the token and leaves
 * the event loop.
 */
#include "app/core/SignIn.h"

#include <QCoreApplication>
#include <memory>

#include "app/core/Clock.h"
#include "app/core/Log.h"
#include "app/core/Settings.h"
#include "app/core/secrets/OAuthTokens.h"
#include "app/core/secrets/SecretNames.h"
#include "mail/oauth/SignInFlows.h"
#include "platform/SecretMemory.h"
#include "texts/InterfaceTexts.h"

int RunSignIn(QCoreApplication& app, const std::filesystem::path& configIni) {
    const Settings fields = ReadSettings(configIni);
    SubmissionSettings settings;
    try {
        settings = ParseSubmissionSettings(SubmissionKeysOf(fields), configIni);
    } catch (const SettingsError& error) {
        LogLine(LoadQText(texts::LogError).arg(QString::fromStdString(error.what())));
        return 1;
    }
    if (!settings.OAuth()) {
        LogLine(LoadQText(texts::LogError)
                    .arg(LoadQText(texts::SignInNeedsOAuth)
                             .arg(QString::fromStdString(configIni.string()))));
        return 1;
    }
    const QString account = QString::fromStdString(settings.user);
    OAuthClient client(settings.caFile);
    RefreshTokenStore store(configIni, std::make_shared<Keyring>(secrets::kKeyringService));
    // Stays 1 until the store reports the token saved, so a loop ended for another reason also
    // returns failure.
    int status = 1;
    const auto finished = [&](const SignInResult& result) {
        if (!result.ok) {
            LogLine(
                LoadQText(texts::LogError).arg(LoadQText(texts::SignInFailed).arg(result.failure)));
            app.exit(1);
            return;
        }
        std::string refresh = result.grant.refreshToken;
        // The loop is left from the store's answer, not right after this call, since the outcome
        // is only known there.
        store.Save(settings, refresh, [&](const RefreshTokenStore::Saved& saved) {
            if (saved.ok) {
                LogLine(LoadQText(texts::SignInDone).arg(account, saved.where));
                status = 0;
            } else {
                LogLine(LoadQText(texts::LogError)
                            .arg(LoadQText(texts::SignInFailed).arg(saved.where)));
            }
            app.exit(status);
        });
        WipeSecret(refresh);
    };
    // Declared outside the branches so that the chosen flow outlives app.exec(), during which its
    // callbacks use these locals by reference.
    std::unique_ptr<DeviceSignIn> device;
    std::unique_ptr<BrowserSignIn> browser;
    if (!settings.oauth.deviceUrl.empty()) {
        device = std::make_unique<DeviceSignIn>(client, settings.oauth, SystemClock());
        device->OnPrompt = [&](const DevicePrompt& prompt) {
            // The division by 60 rounds up: 60 gives 1, 61 gives 2.
            LogLine(LoadQText(texts::SignInDeviceVisit)
                        .arg(account, prompt.verificationUri, prompt.userCode)
                        .arg((prompt.expiresIn.count() + 59) / 60));
            LogLine(LoadQText(texts::SignInWaiting));
        };
        device->OnDone = finished;
        device->Start();
    } else {
        browser = std::make_unique<BrowserSignIn>(client, settings.oauth, SystemClock());
        browser->OnAddress = [&](const QString& address, std::uint16_t port) {
            // The address goes in last: a percent escape in it, such as %3A, would be taken for a
            // place marker by a later arg().
            LogLine(LoadQText(texts::SignInBrowserVisit).arg(account).arg(port).arg(address));
            LogLine(LoadQText(texts::SignInWaiting));
        };
        browser->OnDone = finished;
        browser->Start(settings.user);
    }
    app.exec();
    return status;
}
