#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/SecretMemory.h"

struct SubmissionSettings;

// How a request for the submission server's password ended: the password (UTF-8), none
// stored, or the reason it could not be read (a file others can read, a keyring that refused).
// The password is wiped from memory when the answer (or any copy of it) goes.
struct SecretResult {
    std::optional<std::string> password;
    QString error;  // set when reading failed; then no password

    SecretResult() = default;
    SecretResult(std::optional<std::string> given, QString failure = {})
        : password(std::move(given)), error(std::move(failure)) {}
    SecretResult(const SecretResult&) = default;
    SecretResult& operator=(const SecretResult&) = default;
    // A copy, then the source wiped: a moved short string would leave its bytes behind.
    SecretResult(SecretResult&& other) noexcept : SecretResult(std::as_const(other)) {
        other.Wipe();
    }
    SecretResult& operator=(SecretResult&& other) noexcept {
        if (this != &other) {
            Wipe();
            *this = std::as_const(other);
            other.Wipe();
        }
        return *this;
    }
    ~SecretResult() { Wipe(); }

    void Wipe() {
        if (password) {
            WipeSecret(*password);
            password.reset();
        }
    }
};

// Where the submission password comes from. The dispatch asks for it before it connects, so
// a source that cannot give it ends the attempt before anything goes on the wire. Fetch may
// answer inline or later from the event loop, but always exactly once, and never hangs.
class SecretSource {
  public:
    virtual ~SecretSource() = default;
    virtual void Fetch(const std::string& user, const std::string& server,
                       std::function<void(SecretResult)> done) = 0;
};

// How a request for an OAuth 2 access token ended.
struct TokenResult {
    enum class Failure {
        None,
        SignIn,     // no account connected, or its connection refused: the user signs in again
        Setting,    // the provider refuses the client or the scope
        Transient,  // no answer for now: the same mail may go later
    };
    std::optional<std::string> token;  // the access token, for Failure::None
    Failure failure = Failure::None;
    QString error;  // why, in the chosen language
    // The same failure was answered before and nothing changed since: not worth telling again.
    bool toldBefore = false;
};

// Where the access token of an OAuth 2 login comes from. Fetch answers exactly once, inline or
// from the event loop, within a bounded time.
class AccessTokenSource {
  public:
    virtual ~AccessTokenSource() = default;
    virtual void Fetch(const SubmissionSettings& settings,
                       std::function<void(TokenResult)> done) = 0;
    // The mail server refused the last token given: the next Fetch must not give it again.
    virtual void Refused(const SubmissionSettings& settings) = 0;
};
