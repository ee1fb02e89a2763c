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
    // The configured IPv4 DNS servers, in order, or nothing when they cannot be read.
    std::function<std::optional<std::vector<std::string>>()> DnsServers;
};

// The running machine, as the platform layer finds it (SystemNetwork.h).
NetworkFactsSource SystemNetworkFacts();

// GetLocalIp: the first of the machine's addresses (in interface order); empty when it has none.
// Never carries an earlier lookup's address over.
std::string GetLocalIp(const NetworkFactsSource& source);

// InfoGenerales: the last configured IPv4 DNS server; empty when none is configured;
// previousDnsServer when the configuration cannot be read.
std::string InfoGenerales(const NetworkFactsSource& source, const std::string& previousDnsServer);
