#include "platform/SystemNetwork.h"

// Windows Sockets first: the IP Helper header needs its types.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/TextCodec.h"

namespace {

// The IP Helper calls answer "buffer too small" with the size they need; the tables can grow
// between two calls, hence a few tries.
constexpr int kSizeTries = 4;

std::string DottedOf(const sockaddr* address) {
    std::array<char, INET_ADDRSTRLEN> text{};
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    if (::inet_ntop(AF_INET, &v4->sin_addr, text.data(), text.size()) == nullptr) {
        return {};
    }
    return text.data();
}

}  // namespace

// The adapters in the system's order: the up ones that are not loopback, each with its
// unicast IPv4 addresses.
std::vector<std::string> SystemIpv4Addresses() {
    std::vector<std::string> addresses;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG answer = ERROR_BUFFER_OVERFLOW;
    for (int i = 0; i < kSizeTries && answer == ERROR_BUFFER_OVERFLOW; ++i) {
        buffer.resize(size);
        answer = ::GetAdaptersAddresses(
            AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (answer != NO_ERROR) {
        return addresses;
    }
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
         adapter != nullptr; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) {
            continue;
        }
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            if (address == nullptr || address->sa_family != AF_INET) {
                continue;
            }
            const std::string dotted = DottedOf(address);
            if (!dotted.empty() && dotted.rfind("127.", 0) != 0) {
                addresses.push_back(dotted);
            }
        }
    }
    return addresses;
}

// GetNetworkParams lists the servers as address texts of at most 15 characters, the first
// within the structure itself.
std::optional<std::vector<std::string>> SystemDnsServers() {
    ULONG size = sizeof(FIXED_INFO);
    std::vector<unsigned char> buffer;
    DWORD answer = ERROR_BUFFER_OVERFLOW;
    for (int i = 0; i < kSizeTries && answer == ERROR_BUFFER_OVERFLOW; ++i) {
        buffer.assign(size, 0);
        answer = ::GetNetworkParams(reinterpret_cast<FIXED_INFO*>(buffer.data()), &size);
    }
    if (answer != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::vector<std::string> servers;
    const auto* info = reinterpret_cast<const FIXED_INFO*>(buffer.data());
    for (const IP_ADDR_STRING* entry = &info->DnsServerList; entry != nullptr;
         entry = entry->Next) {
        const std::string text(entry->IpAddress.String,
                               ::strnlen(entry->IpAddress.String, sizeof entry->IpAddress.String));
        const std::string trimmed(TrimBlanksAndControls(text));
        if (IsDottedIpv4(trimmed)) {
            servers.push_back(trimmed);
        }
    }
    return servers;
}
