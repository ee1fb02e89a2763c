#pragma once

#include <QAbstractSocket>
#include <cstdint>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>

// Error numbers of the socket layer. Completions report these numbers (the familiar Windows
// Sockets values), whatever the operating system's own codes are.
namespace sockerr {
inline constexpr std::uint16_t kInterrupted = 10004;  // operation cancelled / connection closed
inline constexpr std::uint16_t kAddressNotAvailable = 10049;
inline constexpr std::uint16_t kNetworkUnreachable = 10051;
inline constexpr std::uint16_t kConnectionAborted = 10053;
inline constexpr std::uint16_t kConnectionReset = 10054;
inline constexpr std::uint16_t kNotConnected = 10057;
inline constexpr std::uint16_t kTimedOut = 10060;
inline constexpr std::uint16_t kConnectionRefused = 10061;
inline constexpr std::uint16_t kHostUnreachable = 10065;
inline constexpr std::uint16_t kHostNotFound = 11001;
inline constexpr std::uint16_t kTryAgain = 11002;
inline constexpr std::uint16_t kNoData = 11004;
inline constexpr std::uint16_t kMalformedReply = 11003;  // unusable answer from a peer
// Beyond the Windows Sockets range: the TLS layer's own outcomes.
inline constexpr std::uint16_t kTlsFailed = 12001;           // the handshake did not succeed
inline constexpr std::uint16_t kCertificateRefused = 12002;  // chain, host name or pin refused
}  // namespace sockerr

// Mail and DNS sockets connect to their servers themselves, as the socket layer always has. Left
// to its default, a socket first asks the desktop's proxy settings: that question starts a
// thread, loads the name-service modules and holds up the event loop until they answer (an
// autoconfiguration script could even be fetched from the network).
void ConnectDirectly(QAbstractSocket& socket);

// Set-up errors of the socket layer (bad address, unknown service, socket not creatable).
class ESocketException : public std::runtime_error {
  public:
    explicit ESocketException(const std::string& message, int errorCode = 0)
        : std::runtime_error(message), errorCode_(errorCode) {}
    int ErrorCode() const { return errorCode_; }

  private:
    int errorCode_;
};

// The error number for a Qt socket error.
std::uint16_t SocketErrorNumber(QAbstractSocket::SocketError error);

// A short text for a socket error number ("Connection refused", ...).
std::string SocketErrorDesc(int errorCode);

// A port given as a number or as a service name ("smtp", "domain"). Names are looked up in the
// system's service table, with built-in values for the ones this program uses so that a
// machine without /etc/services still works. Throws ESocketException for anything else.
std::uint16_t ResolvePort(const std::string& port, const std::string& proto);

// The machine's host name; throws ESocketException on failure.
std::string LocalHostName();

// A name found once, on a worker thread, and never waited for: until the finder has answered,
// Get gives an empty name (the caller has its own fall-back), so a slow resolver never holds
// the event loop.
class BackgroundName {
  public:
    explicit BackgroundName(std::function<std::string()> find);
    ~BackgroundName();
    BackgroundName(const BackgroundName&) = delete;
    BackgroundName& operator=(const BackgroundName&) = delete;

    void Start();  // cheap to call again
    std::string Get();

  private:
    std::function<std::string()> find_;
    std::shared_future<std::string> lookup_;
};

// Starts finding the machine's fully-qualified name in the background. Cheap to call again.
void PrefetchLocalFqdn();
// The machine's fully-qualified domain name (its canonical name when that holds a dot), or
// empty: none, or not found yet. Never waits for the resolver.
std::string LocalFqdn();
// The address literal of a numeric address for HELO/EHLO: "[192.0.2.1]", "[IPv6:2001:db8::1]";
// empty for anything that is not an address.
std::string AddressLiteral(const std::string& address);
