#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Where the machine's network facts come from. The system source asks the OS; tests supply
// their own lists.
struct NetworkFactsSource {
    // The machine's non-loopback IPv4 addresses, dotted, in interface order.
    std::function<std::vector<std::string>()> InterfaceAddresses;
    // The resolver configuration text (resolv.conf), or nothing when it cannot be read.
    std::function<std::optional<std::string>()> ResolverConfiguration;
};

// The running machine: QNetworkInterface (interfaces that are up) and /etc/resolv.conf.
NetworkFactsSource SystemNetworkFacts();

// GetLocalIp: the last of the machine's addresses; empty when it has none. Never carries an
// earlier lookup's address over.
std::string GetLocalIp(const NetworkFactsSource& source);

// InfoGenerales: the last IPv4 "nameserver" of the resolver configuration, trimmed; empty when
// none is configured; previousDnsServer when the configuration cannot be read.
std::string InfoGenerales(const NetworkFactsSource& source, const std::string& previousDnsServer);

// The IPv4 nameserver addresses of a resolv.conf text, in order.
std::vector<std::string> NameServersOf(const std::string& resolverConfiguration);
