#include "emule/NetworkFacts.h"

#include "platform/SystemNetwork.h"

NetworkFactsSource SystemNetworkFacts() {
    return {SystemIpv4Addresses, SystemDnsServers};
}

std::string GetLocalIp(const NetworkFactsSource& source) {
    if (!source.InterfaceAddresses) {
        return {};
    }
    const std::vector<std::string> addresses = source.InterfaceAddresses();
    return addresses.empty() ? std::string() : addresses.front();
}

std::string InfoGenerales(const NetworkFactsSource& source, const std::string& previousDnsServer) {
    if (!source.DnsServers) {
        return previousDnsServer;
    }
    const std::optional<std::vector<std::string>> servers = source.DnsServers();
    if (!servers) {
        return previousDnsServer;
    }
    return servers->empty() ? std::string() : servers->back();
}
