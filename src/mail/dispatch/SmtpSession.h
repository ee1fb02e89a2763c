#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mail/MailError.h"
#include "mail/smtp/HtmlSmtpCli.h"
#include "platform/Timers.h"

// The parts of an attempt a user may watch go by, in this order; a part that does not apply
// (no TLS, no login) is left out.
enum class MailStep { Connecting, Encrypting, Authenticating, Sending };

// How one session treats TLS.
enum class SessionTls {
    Opportunistic,  // STARTTLS when offered; a refusal goes on in clear text (RFC 7435)
    Required,       // STARTTLS or nothing: never a silent fall back to clear text
    Never,          // clear text whatever the server offers
    Implicit,       // TLS from the first byte
};

// Where one session goes and how.
struct SessionPlan {
    std::string host;
    std::string port;
    SessionTls tls = SessionTls::Opportunistic;
    TlsPolicy verify{false, {}, {}};
    std::string user;  // empty: no login
    std::string password;
    std::string accessToken;  // set: the login is an OAuth 2 one, with this token
};

// How one session ended. A failed one has already said QUIT (or dropped the connection).
struct SessionEnd {
    bool accepted = false;            // 250 after DATA
    TSmtpRequest step = smtpConnect;  // the request that failed
    MailError error;
    bool greeted = false;    // the server said its greeting in this session
    bool connected = false;  // the connection was still up when the failure came
    bool encrypted = false;  // ... and encrypted
    TlsFailure tls;          // the handshake's certificate and reason, for a TLS failure
    // For a mail larger than the server takes: its size and the server's limit (bytes).
    std::uint64_t messageSize = 0;
    std::uint64_t sizeLimit = 0;
};

// One SMTP session with one host: connect (and TLS from the first byte), EHLO (HELO when
// refused), STARTTLS, AUTH, the envelope and the data, then QUIT, which the server has
// QuitGrace to answer before the connection is dropped. It waits for one completion of the
// client at a time: each awaited completion is a state, Await is the only place the state
// changes, and each state has one handler.
class SmtpSession {
  public:
    SmtpSession(THtmlSmtpCli& client, TimerSource& timers);
    ~SmtpSession();
    SmtpSession(const SmtpSession&) = delete;
    SmtpSession& operator=(const SmtpSession&) = delete;

    std::chrono::milliseconds QuitGrace{std::chrono::seconds(10)};
    std::function<void(MailStep)> OnStep;
    std::function<void(const QString&)> OnTrace;
    // The server took the mail (250 after DATA): told at once, before QUIT, so that a stop
    // during QUIT cannot make an accepted mail look unsent.
    std::function<void()> OnAccepted;
    // Exactly once per Start, unless Drop came first. It may start the next session.
    std::function<void(const SessionEnd&)> OnEnd;

    void Start(const SessionPlan& plan);
    // Drops the connection at once; OnEnd is not called for this session.
    void Drop();

    // The client's completions (its owner wires OnRequestDone here).
    void RequestDone(TCustomSmtpClient* sender, TSmtpRequest request, const MailError& error);

  private:
    enum class State {
        Idle,
        AwaitConnect,   // the connection, the greeting (and with implicit TLS the handshake)
        AwaitEhlo,      // the reply to EHLO
        AwaitHelo,      // the reply to HELO, after EHLO was not known
        AwaitStartTls,  // the reply to STARTTLS and the handshake
        AwaitAuth,      // the end of the login
        AwaitMailFrom,  // the reply to MAIL FROM
        AwaitRcptTo,    // the reply to RCPT TO
        AwaitData,      // the reply to the data's final "."
        AwaitQuit,      // the reply to QUIT or the close, within QuitGrace
        AwaitLoop,      // the dropped connection's own completions, before the end is told
    };
    static const char* StateName(State state);
    void Await(State state);

    void OnConnect(const MailError& error);
    void OnEhlo(const MailError& error);
    void OnHelo(const MailError& error);
    void OnStartTls(const MailError& error);
    void OnAuth(const MailError& error);
    void OnMailFrom(const MailError& error);
    void OnRcptTo(const MailError& error);
    void OnData(const MailError& error);
    void OnQuit();

    void AfterEhlo(TSmtpRequest done);
    void SendEnvelope();
    void Fail(TSmtpRequest step, MailError error);
    void Quit();
    void EndSoon();
    void End();
    void Trace(const QString& line) const;
    void Step(MailStep step);
    QString Host() const;

    THtmlSmtpCli& client_;
    std::unique_ptr<SingleShotTimer> quitTimer_;
    State state_ = State::Idle;
    SessionPlan plan_;
    SessionEnd end_;
    std::uint64_t generation_ = 0;  // tells a posted end of a dropped session from this one
};
