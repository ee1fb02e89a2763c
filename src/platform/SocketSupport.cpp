/*
 * Gives the socket layer its error numbers and texts, its ports and the machine's names. The
 * qualified name is found off the event loop: one shared BackgroundName runs FindLocalFqdn on a
 * worker, which hands its result over through a promise, and LocalFqdn polls for it. ResolvePort
 * and LocalHostName throw ESocketException on failure, while LocalFqdn and AddressLiteral give an
 * empty string.
 */
#include "platform/SocketSupport.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <future>
#include <map>
#include <memory>
#include <thread>

#include "platform/SystemNames.h"

std::uint16_t SocketErrorNumber(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return sockerr::kConnectionRefused;
        case QAbstractSocket::RemoteHostClosedError:
            return sockerr::kConnectionReset;
        case QAbstractSocket::HostNotFoundError:
            return sockerr::kHostNotFound;
        case QAbstractSocket::SocketTimeoutError:
            return sockerr::kTimedOut;
        case QAbstractSocket::NetworkError:
            return sockerr::kHostUnreachable;
        case QAbstractSocket::SocketAddressNotAvailableError:
            return sockerr::kAddressNotAvailable;
        // Errors without a case of their own, TLS and proxy ones among them, count as an aborted
        // connection.
        default:
            return sockerr::kConnectionAborted;
    }
}

std::string SocketErrorDesc(int errorCode) {
    static const std::map<int, std::string> descriptions = {
        {0, "No Error"},
        {sockerr::kInterrupted, "Interrupted system call"},
        {sockerr::kAddressNotAvailable, "Cannot assign requested address"},
        {sockerr::kNetworkUnreachable, "Network is unreachable"},
        {sockerr::kConnectionAborted, "Connection aborted"},
        {sockerr::kConnectionReset, "Connection reset by peer"},
        {sockerr::kNotConnected, "Socket is not connected"},
        {sockerr::kTimedOut, "Connection timed out"},
        {sockerr::kConnectionRefused, "Connection refused"},
        {sockerr::kHostUnreachable, "No route to host"},
        {sockerr::kHostNotFound, "Host not found"},
        {sockerr::kTryAgain, "Non-authoritative host not found"},
        {sockerr::kMalformedReply, "Malformed reply"},
        {sockerr::kNoData, "Valid name, no data record of requested type"},
        {sockerr::kTlsFailed, "TLS handshake failed"},
        {sockerr::kCertificateRefused, "Certificate refused"},
    };
    const auto found = descriptions.find(errorCode);
    return found != descriptions.end() ? found->second : "Unknown Error";
}

std::uint16_t ResolvePort(const std::string& port, const std::string& proto) {
    // Digits alone are a number and are never looked up as a name: "70000" throws, and so does a
    // value too long for |value|. The unsigned char keeps bytes above 127 from reaching isdigit as
    // negative numbers.
    if (!port.empty() && std::all_of(port.begin(), port.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error == std::errc() && end == port.data() + port.size() && value <= 65535) {
            return static_cast<std::uint16_t>(value);
        }
        throw ESocketException("Invalid port number '" + port + "'");
    }
    if (!port.empty()) {
        if (const std::optional<std::uint16_t> found = SystemServicePort(port, proto)) {
            return *found;
        }
    }
    // Reached when the system's table has no answer; |proto| plays no part here. An empty port
    // also comes this far, matches nothing and throws.
    static const std::map<std::string, std::uint16_t> builtIn = {{"smtp", 25}, {"domain", 53}};
    const auto found = builtIn.find(port);
    if (found != builtIn.end()) {
        return found->second;
    }
    throw ESocketException("Can't resolve port for service '" + port + "'");
}

void ConnectDirectly(QAbstractSocket& socket) {
    socket.setProxy(QNetworkProxy::NoProxy);
}

std::string LocalHostName() {
    const QString name = QHostInfo::localHostName();
    if (name.isEmpty()) {
        throw ESocketException("Cannot read the machine's host name");
    }
    return name.toStdString();
}

namespace {

std::string FindLocalFqdn() {
    const std::string hostName = SystemHostName();
    if (hostName.empty()) {
        return {};
    }
    const std::string name =
        hostName.find('.') != std::string::npos ? hostName : CanonicalNameOf(hostName);
    const bool qualified = name.find('.') != std::string::npos && name.back() != '.' &&
                           !QHostAddress().setAddress(QString::fromStdString(name));
    return qualified ? name : std::string();
}

// Created on first use and shared by PrefetchLocalFqdn and LocalFqdn, so the process looks its
// name up once.
BackgroundName& MachineFqdn() {
    static BackgroundName name(FindLocalFqdn);
    return name;
}

}  // namespace

BackgroundName::BackgroundName(std::function<std::string()> find) : find_(std::move(find)) {}

// The worker owns what it needs: one still in the resolver never holds up the exit.
BackgroundName::~BackgroundName() = default;

void BackgroundName::Start() {
    // A valid future means a lookup was begun, finished or not, so a failed one is not tried
    // again. No lock guards lookup_: call Start and Get from one thread.
    if (lookup_.valid()) {
        return;
    }
    auto promise = std::make_shared<std::promise<std::string>>();
    lookup_ = promise->get_future().share();
    std::thread([promise, find = find_] {
        std::string name;
        try {
            name = find();
        } catch (...) {
            // An exception leaving the thread would end the program. A finder that throws counts
            // as having no name, and the promise is still kept.
            name.clear();
        }
        promise->set_value(std::move(name));
    }).detach();
}

std::string BackgroundName::Get() {
    Start();
    // A wait of zero seconds only asks whether the result is there. The future is a shared one, so
    // get can be called each time.
    if (lookup_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return {};
    }
    return lookup_.get();
}

void PrefetchLocalFqdn() {
    MachineFqdn().Start();
}

std::string LocalFqdn() {
    return MachineFqdn().Get();
}

std::string AddressLiteral(const std::string& address) {
    QHostAddress parsed;
    if (!parsed.setAddress(QString::fromStdString(address))) {
        return {};
    }
    bool mapped = false;
    const quint32 v4 = parsed.toIPv4Address(&mapped);
    if (mapped) {
        return "[" + QHostAddress(v4).toString().toStdString() + "]";
    }
    // A scope means something on this machine alone, so "fe80::1%eth0" becomes "[IPv6:fe80::1]".
    parsed.setScopeId(QString());
    return "[IPv6:" + parsed.toString().toStdString() + "]";
}
