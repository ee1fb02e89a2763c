/*
 * Answers two questions about the machine, its local IPv4 address and its DNS server, from the
 * functions held in a NetworkFactsSource. SystemNetworkFacts fills that source with queries to Qt
 * and the resolver file, while GetLocalIp and InfoGenerales only choose from what the source
 * returns. Both take the last entry of a list, so the order in which the lists are built decides
 * the answer.
 */
#include "emule/NetworkFacts.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kResolverConfigurationPath = "/etc/resolv.conf";

std::vector<std::string> SystemInterfaceAddresses() {
    std::vector<std::string> addresses;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            flags.testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            // Checked per address too, since a loopback address can sit on an interface that is
            // not flagged as loopback.
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
                addresses.push_back(address.toString().toStdString());
            }
        }
    }
    return addresses;
}

std::optional<std::string> SystemResolverConfiguration() {
    std::ifstream file(kResolverConfigurationPath, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file yields an empty text, not nothing, so InfoGenerales then reports no server
    // instead of the previous one.
    text << file.rdbuf();
    return text.str();
}

bool IsDottedIpv4(const std::string& text) {
    QHostAddress address;
    // The round trip through toString rejects spellings Qt accepts but would write differently,
    // such as one with fewer than four numbers.
    return address.setAddress(QString::fromStdString(text)) &&
           address.protocol() == QAbstractSocket::IPv4Protocol &&
           address.toString().toStdString() == text;
}

}  // namespace

NetworkFactsSource SystemNetworkFacts() {
    // The functions themselves are handed over, so the system is asked afresh at every lookup.
    return {SystemInterfaceAddresses, SystemResolverConfiguration};
}

std::string GetLocalIp(const NetworkFactsSource& source) {
    if (!source.InterfaceAddresses) {
        return {};
    }
    const std::vector<std::string> addresses = source.InterfaceAddresses();
    return addresses.empty() ? std::string() : addresses.back();
}

std::vector<std::string> NameServersOf(const std::string& resolverConfiguration) {
    std::vector<std::string> servers;
    std::istringstream lines(resolverConfiguration);
    std::string line;
    while (std::getline(lines, line)) {
        // Splitting at white space drops indentation and a trailing carriage return, and ignores
        // further words on the line.
        std::istringstream words(line);
        std::string keyword;
        std::string address;
        // Comments start with '#' or ';' and never read as the keyword.
        if (words >> keyword >> address && keyword == "nameserver" && IsDottedIpv4(address)) {
            servers.push_back(address);
        }
    }
    return servers;
}

std::string InfoGenerales(const NetworkFactsSource& source, const std::string& previousDnsServer) {
    if (!source.ResolverConfiguration) {
        return previousDnsServer;
    }
    const std::optional<std::string> configuration = source.ResolverConfiguration();
    if (!configuration) {
        return previousDnsServer;
    }
    const std::vector<std::string> servers = NameServersOf(*configuration);
    return servers.empty() ? std::string() : servers.back();
}
