#include "mail/dispatch/SmtpSession.h"

#include <QLoggingCategory>

#include "platform/PostLater.h"
#include "platform/SecretMemory.h"

Q_LOGGING_CATEGORY(lcSmtpSession, "tolvane.mail.session", QtWarningMsg)

SmtpSession::SmtpSession(THtmlSmtpCli& client, TimerSource& timers)
    : client_(client), quitTimer_(timers.MakeTimer([this] {
          // A server that keeps the connection after QUIT is dropped; the QUIT then completes.
          if (state_ == State::AwaitQuit) {
              client_.Abort();
          }
      })) {
    // With implicit TLS the handshake is the only sign of encryption before the greeting.
    client_.OnTlsHandshake = [this](TCustomSmtpClient*) { Step(MailStep::Encrypting); };
}

SmtpSession::~SmtpSession() {
    // The handler captures this session while the client is only referenced, so it must not stay
    // behind. The client has to outlive the session.
    client_.OnTlsHandshake = nullptr;
}

const char* SmtpSession::StateName(State state) {
    switch (state) {
        case State::Idle:
            return "idle";
        case State::AwaitConnect:
            return "awaiting the greeting";
        case State::AwaitEhlo:
            return "awaiting the reply to EHLO";
        case State::AwaitHelo:
            return "awaiting the reply to HELO";
        case State::AwaitStartTls:
            return "awaiting STARTTLS and the handshake";
        case State::AwaitAuth:
            return "awaiting the login";
        case State::AwaitMailFrom:
            return "awaiting the reply to MAIL FROM";
        case State::AwaitRcptTo:
            return "awaiting the reply to RCPT TO";
        case State::AwaitData:
            return "awaiting the reply to the data";
        case State::AwaitQuit:
            return "awaiting the reply to QUIT";
        case State::AwaitLoop:
            return "awaiting the event loop";
    }
    // Reached only by a value outside the enumeration, since the switch covers each state.
    return "?";
}

void SmtpSession::Await(State state) {
    if (state != state_) {
        qCDebug(lcSmtpSession) << client_.Host.c_str() << StateName(state_) << "->"
                               << StateName(state);
    }
    state_ = state;
}

void SmtpSession::Start(const SessionPlan& plan) {
    ++generation_;
    quitTimer_->Stop();
    plan_ = plan;
    end_ = SessionEnd{};
    client_.Host = plan_.host;
    client_.Port = plan_.port;
    client_.Tls = plan_.tls == SessionTls::Implicit ? TlsMode::Implicit : TlsMode::None;
    client_.Verify = plan_.verify;
    client_.Username = plan_.user;
    client_.Password = plan_.password;
    client_.AccessToken = plan_.accessToken;
    Step(MailStep::Connecting);
    Await(State::AwaitConnect);
    try {
        client_.Connect();
    } catch (const std::exception& error) {
        end_.step = smtpConnect;
        end_.error = {ErrorKind::Local, localerr::kCannotConnect, error.what()};
        EndSoon();  // never inside Start: its caller has not returned yet
    }
}

void SmtpSession::Drop() {
    ++generation_;
    quitTimer_->Stop();
    Await(State::Idle);
    client_.Abort();
    WipeSecret(client_.Password);
    WipeSecret(client_.AccessToken);
}

void SmtpSession::RequestDone(TCustomSmtpClient* sender, TSmtpRequest request,
                              const MailError& error) {
    if (sender != &client_) {
        return;
    }
    try {
        // The awaited state chooses the handler, not the request reported; request serves only to
        // name the step when a handler throws.
        switch (state_) {
            case State::Idle:
            case State::AwaitLoop:
                return;  // the completions of a dropped connection
            case State::AwaitConnect:
                OnConnect(error);
                return;
            case State::AwaitEhlo:
                OnEhlo(error);
                return;
            case State::AwaitHelo:
                OnHelo(error);
                return;
            case State::AwaitStartTls:
                OnStartTls(error);
                return;
            case State::AwaitAuth:
                OnAuth(error);
                return;
            case State::AwaitMailFrom:
                OnMailFrom(error);
                return;
            case State::AwaitRcptTo:
                OnRcptTo(error);
                return;
            case State::AwaitData:
                OnData(error);
                return;
            case State::AwaitQuit:
                OnQuit();
                return;
        }
    } catch (const std::exception& failure) {
        // The next request could not even be made (a value it refuses, a client not ready).
        Fail(request, {ErrorKind::Local, localerr::kCannotContinue, failure.what()});
    }
}

// ---- one handler per awaited completion ---------------------------------------------------

void SmtpSession::OnConnect(const MailError& error) {
    if (error) {
        Fail(smtpConnect, error);
        return;
    }
    end_.greeted = true;
    client_.Ehlo();
    Await(State::AwaitEhlo);
}

void SmtpSession::OnEhlo(const MailError& error) {
    // Just these two codes mean that the command is unknown. Any other refusal of EHLO ends the
    // session.
    if (error.Is(ErrorKind::Reply, 500) || error.Is(ErrorKind::Reply, 502)) {
        Trace("smtp " + Host() + " does not know EHLO; HELO instead");
        client_.Helo();
        Await(State::AwaitHelo);
        return;
    }
    if (error) {
        Fail(smtpEhlo, error);
        return;
    }
    // The request that was answered is passed on, so that a failure found there is reported under
    // the right step.
    AfterEhlo(smtpEhlo);
}

void SmtpSession::OnHelo(const MailError& error) {
    if (error) {
        Fail(smtpHelo, error);
        return;
    }
    AfterEhlo(smtpHelo);
}

// Opportunistic TLS must not cost the mail: a refused STARTTLS goes on in clear text on the
// same connection; a failed handshake ends the session (the connection cannot be used any
// more), and whoever started it may connect again without TLS.
void SmtpSession::OnStartTls(const MailError& error) {
    if (!error) {
        Trace("smtp TLS established with " + Host());
        // What the server offered before TLS no longer counts, so EHLO is sent again. AfterEhlo
        // then finds the connection encrypted and does not ask for STARTTLS twice.
        client_.Ehlo();
        Await(State::AwaitEhlo);
        return;
    }
    if (plan_.tls != SessionTls::Opportunistic) {
        Fail(smtpStartTls, error);
        return;
    }
    // Both are needed: a reply shows that the server declined before any handshake, and the
    // connection must still be up to go on.
    if (error.kind == ErrorKind::Reply && client_.Connected()) {
        Trace("smtp " + Host() + " refused STARTTLS; going on in clear text");
        plan_.tls = SessionTls::Never;
        SendEnvelope();
        return;
    }
    // Fail is not used here because it would try to say QUIT on a connection whose handshake
    // broke. The encrypted flag keeps its default, false.
    end_.step = smtpStartTls;
    end_.error = error;
    // Read before the abort below, which would change the answer.
    end_.connected = client_.Connected();
    end_.tls = client_.LastTlsFailure();
    if (client_.Connected()) {
        client_.Abort();
    }
    EndSoon();
}

void SmtpSession::OnAuth(const MailError& error) {
    if (error) {
        Fail(smtpAuth, error);
        return;
    }
    SendEnvelope();
}

void SmtpSession::OnMailFrom(const MailError& error) {
    if (error) {
        Fail(smtpMailFrom, error);
        return;
    }
    client_.RcptTo();
    Await(State::AwaitRcptTo);
}

void SmtpSession::OnRcptTo(const MailError& error) {
    if (error) {
        Fail(smtpRcptTo, error);
        return;
    }
    client_.Data();
    Await(State::AwaitData);
}

void SmtpSession::OnData(const MailError& error) {
    if (error) {
        Fail(smtpData, error);
        return;
    }
    // From here on the mail counts as taken, whatever becomes of QUIT; OnQuit does not even
    // receive the error.
    end_.accepted = true;
    if (OnAccepted) {
        OnAccepted();
    }
    Quit();
}

void SmtpSession::OnQuit() {
    quitTimer_->Stop();
    End();
}

// ---- the steps between the handlers -------------------------------------------------------

void SmtpSession::AfterEhlo(TSmtpRequest done) {
    const bool wantsTls =
        plan_.tls == SessionTls::Opportunistic || plan_.tls == SessionTls::Required;
    // On the second pass, after the handshake, this is false and the login or the envelope
    // follows. In opportunistic mode a server without STARTTLS also falls through to them, in
    // clear text.
    if (wantsTls && !client_.Encrypted()) {
        if (client_.EhloOffers("STARTTLS")) {
            Step(MailStep::Encrypting);
            client_.StartTls();
            Await(State::AwaitStartTls);
            return;
        }
        if (plan_.tls == SessionTls::Required) {
            // Never a silent fall back to clear text: the login and the mail would be exposed.
            Fail(done, {ErrorKind::Local, localerr::kNoStartTls, "no STARTTLS offered"});
            return;
        }
    }
    if (!plan_.user.empty()) {
        Step(MailStep::Authenticating);
        // Caught here rather than in RequestDone, so that the failure is reported as AUTH and not
        // as the EHLO just answered. A missing mechanism and a missing encryption get separate
        // codes, since they are worded differently.
        try {
            client_.Auth();
        } catch (const SmtpAuthImpossible& error) {
            Fail(smtpAuth,
                 error.Encrypted()
                     ? MailError{ErrorKind::Local, localerr::kAuthImpossible, error.Offered()}
                     : MailError{ErrorKind::Local, localerr::kAuthNotEncrypted});
            return;
        } catch (const std::exception& error) {
            Fail(smtpAuth, {ErrorKind::Local, localerr::kCannotContinue, error.what()});
            return;
        }
        Await(State::AwaitAuth);
        return;
    }
    SendEnvelope();
}

// A server that names its limit hears the mail's size, and a mail beyond it is not uploaded:
// the server would only refuse it after the last byte.
void SmtpSession::SendEnvelope() {
    client_.DeclaredSize = 0;
    if (const std::optional<std::uint64_t> limit = client_.OfferedSize()) {
        client_.DeclaredSize = client_.MessageSize();
        if (*limit != 0 && client_.DeclaredSize > *limit) {
            end_.messageSize = client_.DeclaredSize;
            end_.sizeLimit = *limit;
            Fail(smtpMailFrom, {ErrorKind::Local, localerr::kTooLarge});
            return;
        }
    }
    Step(MailStep::Sending);
    client_.MailFrom();
    Await(State::AwaitMailFrom);
}

void SmtpSession::Fail(TSmtpRequest step, MailError error) {
    end_.step = step;
    end_.error = std::move(error);
    // The connection's condition has to be read before Quit, which may close it.
    end_.connected = client_.Connected();
    end_.encrypted = client_.Encrypted();
    end_.tls = client_.LastTlsFailure();
    Quit();
}

// Ends the dialogue politely so that the connection is free for the next one.
void SmtpSession::Quit() {
    // With the connection gone there is nobody to say QUIT to, and the end is told within this
    // same call.
    if (!client_.Connected()) {
        End();
        return;
    }
    try {
        client_.Quit();
    } catch (const std::exception&) {
        client_.Abort();
        EndSoon();
        return;
    }
    Await(State::AwaitQuit);
    // Limits the wait for the reply to QUIT; when it runs out, the abort brings the completion
    // that OnQuit handles.
    quitTimer_->Start(QuitGrace);
}

void SmtpSession::EndSoon() {
    // In this state RequestDone ignores the completions of the aborted connection, so the end is
    // not told twice.
    Await(State::AwaitLoop);
    PostLater(&client_, [this, generation = generation_] {
        // The generation alone would not do: the state must also show that the session is still
        // waiting for this post.
        if (generation == generation_ && state_ == State::AwaitLoop) {
            End();
        }
    });
}

// The last thing the session does: OnEnd may start the next session at once.
void SmtpSession::End() {
    quitTimer_->Stop();
    Await(State::Idle);
    WipeSecret(client_.Password);
    WipeSecret(client_.AccessToken);
    const SessionEnd end = std::move(end_);
    end_ = SessionEnd{};
    if (OnEnd) {
        OnEnd(end);
    }
}

void SmtpSession::Trace(const QString& line) const {
    if (OnTrace) {
        OnTrace(line);
    }
}

void SmtpSession::Step(MailStep step) {
    if (OnStep) {
        OnStep(step);
    }
}

QString SmtpSession::Host() const {
    return QString::fromStdString(plan_.host);
}
