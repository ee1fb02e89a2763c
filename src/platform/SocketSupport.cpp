#include "platform/SocketSupport.h"

#include <netdb.h>
#include <unistd.h>

#include <QHostInfo>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <map>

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
    };
    const auto found = descriptions.find(errorCode);
    return found != descriptions.end() ? found->second : "Unknown Error";
}

std::uint16_t ResolvePort(const std::string& port, const std::string& proto) {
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
        std::array<char, 1024> buffer{};
        servent entry{};
        servent* result = nullptr;
        if (getservbyname_r(port.c_str(), proto.c_str(), &entry, buffer.data(), buffer.size(),
                            &result) == 0 &&
            result != nullptr) {
            return ntohs(static_cast<std::uint16_t>(result->s_port));
        }
    }
    static const std::map<std::string, std::uint16_t> builtIn = {{"smtp", 25}, {"domain", 53}};
    const auto found = builtIn.find(port);
    if (found != builtIn.end()) {
        return found->second;
    }
    throw ESocketException("Can't resolve port for service '" + port + "'");
}

std::string LocalHostName() {
    const QString name = QHostInfo::localHostName();
    if (name.isEmpty()) {
        throw ESocketException("Winsock.GetHostName failed");
    }
    return name.toStdString();
}
