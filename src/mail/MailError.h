#pragma once

#include <cstdint>
#include <string>

// Where a failure arose and what it was, whichever layer saw it: the socket, TLS, DNS, the SMTP
// server, or this side. Decisions (retry or not, advice) look at kind and code only; detail is
// for people and the trace.
enum class ErrorKind : std::uint8_t {
    None,
    Reply,         // the SMTP server refused: code is its reply code, detail its reply line
    Connection,    // connecting failed or the connection broke: code is a sockerr number
    TlsHandshake,  // the TLS handshake failed: detail is the TLS library's reason
    TlsTimedOut,   // the TLS handshake never finished (often the other security mode's port)
    Certificate,   // the peer's certificate was refused (chain, host name or pin)
    Dns,           // no usable DNS answer: code is a sockerr number (timed out, malformed, ...)
    DnsAnswer,     // DNS answered, but with no exchanger: code is the RCODE (0: a null MX)
    Local,         // this side could not go on: code is a localerr value, detail the reason
};

// The codes of ErrorKind::Local.
namespace localerr {
inline constexpr int kCannotConnect = 1;      // the connection could not even be started
inline constexpr int kNoStartTls = 2;         // TLS is required but the server offers none
inline constexpr int kAuthImpossible = 3;     // no login mechanism both sides know
inline constexpr int kCannotContinue = 4;     // a request of the dialogue could not be made
inline constexpr int kNoPasswordSource = 5;   // a login without anywhere to get its password
inline constexpr int kNoPassword = 6;         // no password stored for the login
inline constexpr int kSecretFailed = 7;       // the password store failed (detail says how)
inline constexpr int kStopped = 8;            // the program stopped the attempt
inline constexpr int kAuthNotEncrypted = 9;   // a login refused on a connection in clear text
inline constexpr int kSignInNeeded = 10;      // no OAuth 2 account connected, or no longer valid
inline constexpr int kTokenUnreachable = 11;  // the token endpoint gave no answer for now
inline constexpr int kTokenRefused = 12;      // the token endpoint refused the client or scope
inline constexpr int kTooLarge = 13;          // the mail is larger than the server takes
inline constexpr int kAttemptTimedOut = 14;   // the whole attempt took longer than it may
}  // namespace localerr

// The codes of ErrorKind::TlsHandshake (0: the TLS library's reason alone says what failed).
namespace tlserr {
inline constexpr int kClearTextPeer = 1;  // the server answered the handshake in clear text
}  // namespace tlserr

struct MailError {
    ErrorKind kind = ErrorKind::None;
    int code = 0;
    std::string detail = {};

    explicit operator bool() const { return kind != ErrorKind::None; }
    bool Is(ErrorKind k, int c) const { return kind == k && code == c; }
    // A reply code that says "not now" (4xx).
    bool Temporary() const { return kind == ErrorKind::Reply && code >= 400 && code < 500; }
    friend bool operator==(const MailError&, const MailError&) = default;
};

// The name of a kind, for traces and test messages.
const char* ErrorKindName(ErrorKind kind);
