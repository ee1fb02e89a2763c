#pragma once

#include <optional>
#include <string>
#include <vector>

// The machine's IPv4 addresses, dotted, of the interfaces that are up and not loopback, in the
// system's interface order.
std::vector<std::string> SystemIpv4Addresses();

// The IPv4 DNS servers the system is configured with, dotted, in its order; nothing when its
// configuration cannot be read (an empty list when it names none).
std::optional<std::vector<std::string>> SystemDnsServers();

// The IPv4 servers of a resolver configuration text (resolv.conf's "nameserver" lines), in
// order: where the POSIX side finds them.
std::vector<std::string> NameServersOf(const std::string& resolverConfiguration);

// Whether |text| is an IPv4 address written the one dotted way (no leading zeros, no blanks).
bool IsDottedIpv4(const std::string& text);
