/*
 * Checks how name servers are read from resolver text and what the running machine reports about
 * itself. The parser gets fixed strings and exact answers; the system queries can only be held to
 * the form of their results, since the machine's own addresses are not known here.
 */
#include "platform/SystemNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(SystemNetworkTest, NameServersAreTheIpv4NameserverLinesInOrder) {
    struct Case {
        const char* what;
        std::string resolver;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"two servers",
         "nameserver 192.168.0.1\nnameserver 192.168.0.2\n",
         {"192.168.0.1", "192.168.0.2"}},
        {"one server, blanks and CR",
         "# generated\n\t nameserver\t192.168.0.1  \r\n",
         {"192.168.0.1"}},
        {"comments and options ignored",
         "nameserver 10.0.0.1\n#nameserver 10.0.0.9\n;nameserver 10.0.0.8\nsearch lan\n"
         "options ndots:2\n",
         {"10.0.0.1"}},
        {"IPv6 servers are not IPv4", "nameserver 10.0.0.1\nnameserver ::1\n", {"10.0.0.1"}},
        {"not written the dotted way", "nameserver 010.0.0.1\nnameserver 10.1\n", {}},
        {"no server at all", "search lan\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NameServersOf(c.resolver), c.expected);
    }
}

TEST(SystemNetworkTest, SystemAddressesAreDottedAndNotLoopback) {
    for (const std::string& address : SystemIpv4Addresses()) {
        EXPECT_TRUE(IsDottedIpv4(address)) << address;
        EXPECT_NE(address.rfind("127.", 0), 0u) << address;
    }
}

TEST(SystemNetworkTest, SystemDnsServersAreDottedIpv4) {
    const std::optional<std::vector<std::string>> servers = SystemDnsServers();
    // No answer from the system counts as an empty list and passes.
    for (const std::string& server : servers.value_or(std::vector<std::string>{})) {
        EXPECT_TRUE(IsDottedIpv4(server)) << server;
    }
}

}  // namespace
