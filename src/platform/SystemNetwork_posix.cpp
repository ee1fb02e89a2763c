/*
 * Lists the machine's IPv4 addresses through Qt and reads its DNS servers from the resolver
 * configuration. The two functions share no state, and each call queries the system afresh.
 */
#include <QHostAddress>
#include <QNetworkInterface>
#include <fstream>
#include <sstream>

#include "platform/SystemNetwork.h"

namespace {

constexpr const char* kResolverConfigurationPath = "/etc/resolv.conf";

}  // namespace

std::vector<std::string> SystemIpv4Addresses() {
    std::vector<std::string> addresses;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            flags.testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            // The address is tested as well as the interface flag, since 127.x.x.x can also be
            // assigned to an interface not flagged as loopback.
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
                addresses.push_back(address.toString().toStdString());
            }
        }
    }
    return addresses;
}

std::optional<std::vector<std::string>> SystemDnsServers() {
    std::ifstream file(kResolverConfigurationPath, std::ios::binary);
    // An unopenable file gives nullopt, distinct from a list without entries.
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file sets failbit on text, yet str() still returns an empty string to parse.
    text << file.rdbuf();
    return NameServersOf(text.str());
}
