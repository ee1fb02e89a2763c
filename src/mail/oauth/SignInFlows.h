#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mail/SubmissionSettings.h"
#include "mail/oauth/OAuthClient.h"
#include "platform/Timers.h"

class QTcpServer;
class QTcpSocket;

// How a sign-in ended: the provider's tokens, or why there are none (in the chosen language).
struct SignInResult {
    bool ok = false;
    TokenGrant grant;
    QString failure;
};

// What the user must do for a device sign-in (RFC 8628 3.2).
struct DevicePrompt {
    QString verificationUri;
    QString userCode;
    std::chrono::seconds expiresIn{0};
};

// The device authorization grant: asks for a code, tells the user where to enter it, then polls
// the token endpoint at the server's interval until the user has answered, the code expired or
// the user refused (RFC 8628 3.4, 3.5). OnDone comes once, from the event loop.
class DeviceSignIn {
  public:
    DeviceSignIn(OAuthClient& client, OAuthSettings settings, TimerSource& timers);

    std::function<void(const DevicePrompt&)> OnPrompt;
    std::function<void(const SignInResult&)> OnDone;

    void Start();

  private:
    void OnDeviceCode(const EndpointReply& reply);
    void Poll();
    void OnPollAnswer(const EndpointReply& reply);
    void Finish(SignInResult result);

    OAuthClient& client_;
    OAuthSettings settings_;
    std::unique_ptr<SingleShotTimer> pollTimer_;
    std::unique_ptr<SingleShotTimer> expiry_;
    std::string deviceCode_;
    std::chrono::seconds interval_{5};
    bool done_ = false;
};

// The authorization code with PKCE through the system browser (RFC 8252): a one-shot listener
// on 127.0.0.1 with a port of the system's choice takes the browser's redirect, accepts only
// the request's own state, exchanges the code and answers the browser a short page (Microsoft's
// registrations take http://localhost, which a browser may reach on ::1: the same port is
// listened to there too). It gives up
// after TimeLimit; Cancel ends it at once. OnDone comes once, from the event loop.
class BrowserSignIn : public QObject {
  public:
    static constexpr std::size_t kMaxRequest = 8 * 1024;

    BrowserSignIn(OAuthClient& client, OAuthSettings settings, TimerSource& timers,
                  QObject* parent = nullptr);
    ~BrowserSignIn() override;

    std::chrono::milliseconds TimeLimit{std::chrono::minutes(5)};
    // The address to open in a browser, once the listener waits for it.
    std::function<void(const QString& address, std::uint16_t port)> OnAddress;
    std::function<void(const SignInResult&)> OnDone;

    // |loginHint|: the account the browser should propose.
    void Start(const std::string& loginHint);
    void Cancel();

  private:
    void OnConnection();
    void OnRequest(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, bool ok, const QString& failure);
    void Finish(SignInResult result);
    void CloseListeners();

    OAuthClient& client_;
    OAuthSettings settings_;
    std::unique_ptr<QTcpServer> server_;
    std::unique_ptr<QTcpServer> server6_;  // ::1 on the same port, for a redirect to localhost
    std::unique_ptr<SingleShotTimer> limit_;
    PkcePair pkce_;
    std::string state_;
    std::string redirectUri_;
    bool exchanging_ = false;
    bool done_ = false;
};
