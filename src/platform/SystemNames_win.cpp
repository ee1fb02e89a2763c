/*
 * Looks up service ports and host names through Winsock and the Win32 API; host names travel as
 * UTF-16 and come back as UTF-8. The port and canonical-name lookups must pass SocketsStarted
 * first, while the computer's name needs no Winsock. Failures give nullopt or an empty string.
 */
#include "platform/SystemNames.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <QString>
#include <memory>

namespace {

// Windows Sockets answers nothing before it is started; once per process, for good.
bool SocketsStarted() {
    // The initializer runs once even when threads race for it, and a failed start is remembered,
    // not retried.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

std::string Utf8Of(const wchar_t* text) {
    return QString::fromWCharArray(text).toStdString();
}

}  // namespace

std::optional<std::uint16_t> SystemServicePort(const std::string& service,
                                               const std::string& proto) {
    if (!SocketsStarted()) {
        return std::nullopt;
    }
    // The entry belongs to Winsock and a later call may overwrite it, so just the port is taken,
    // in host byte order.
    const servent* entry = ::getservbyname(service.c_str(), proto.c_str());
    if (entry == nullptr) {
        return std::nullopt;
    }
    return ntohs(static_cast<std::uint16_t>(entry->s_port));
}

std::string SystemHostName() {
    wchar_t name[256] = {};
    DWORD size = static_cast<DWORD>(std::size(name));
    if (!::GetComputerNameExW(ComputerNameDnsHostname, name, &size)) {
        return {};
    }
    return Utf8Of(name);
}

std::string CanonicalNameOf(const std::string& hostName) {
    if (!SocketsStarted()) {
        return {};
    }
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    ADDRINFOW* found = nullptr;
    // The temporary wide string lives until the whole call has returned, so its pointer stays
    // valid.
    if (::GetAddrInfoW(QString::fromStdString(hostName).toStdWString().c_str(), nullptr, &hints,
                       &found) != 0 ||
        found == nullptr) {
        return {};
    }
    const std::unique_ptr<ADDRINFOW, decltype(&::FreeAddrInfoW)> owner(found, &::FreeAddrInfoW);
    return found->ai_canonname != nullptr ? Utf8Of(found->ai_canonname) : std::string();
}
