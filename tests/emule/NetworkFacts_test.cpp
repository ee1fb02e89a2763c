/*
 * Checks which local address and DNS server are chosen from a machine's network data. Source wraps
 * fixed values in the two callables of a NetworkFactsSource, so the choice can be tested without
 * the real network. Only the last test asks the system itself.
 */
#include "emule/NetworkFacts.h"

#include <gtest/gtest.h>

namespace {

NetworkFactsSource Source(std::vector<std::string> addresses, std::optional<std::string> resolver) {
    // The lambdas hold copies, so the source outlives the arguments. A resolver of nullopt plays a
    // file that cannot be read.
    return {[addresses] { return addresses; }, [resolver] { return resolver; }};
}

TEST(NetworkFactsTest, LocalIpIsTheLastInterfaceAddress) {
    EXPECT_EQ(GetLocalIp(Source({"192.168.0.10", "10.8.0.2"}, {})), "10.8.0.2");
    EXPECT_EQ(GetLocalIp(Source({"192.168.0.10"}, {})), "192.168.0.10");
    // A lookup that finds nothing after one that found something: empty, not the old one.
    EXPECT_EQ(GetLocalIp(Source({}, {})), "");
}

TEST(NetworkFactsTest, DnsServerIsTheLastNameserver) {
    struct Case {
        const char* what;
        std::optional<std::string> resolver;
        std::string expected;
    };
    const Case cases[] = {
        {"two servers", "nameserver 192.168.0.1\nnameserver 192.168.0.2\n", "192.168.0.2"},
        {"one server, blanks and CR", "# generated\n\t nameserver\t192.168.0.1  \r\n",
         "192.168.0.1"},
        {"comments and options ignored",
         "nameserver 10.0.0.1\n#nameserver 10.0.0.9\n;nameserver 10.0.0.8\nsearch lan\n"
         "options ndots:2\n",
         "10.0.0.1"},
        {"IPv6 servers are not IPv4", "nameserver 10.0.0.1\nnameserver ::1\n", "10.0.0.1"},
        {"no server at all", "search lan\n", ""},
        {"unreadable: previous value stays", std::nullopt, "9.9.9.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second argument is the previous value. It is kept only when there is no resolver
        // text; a text without a nameserver gives an empty result.
        EXPECT_EQ(InfoGenerales(Source({}, c.resolver), "9.9.9.9"), c.expected);
    }
}

TEST(NetworkFactsTest, SystemSourceGivesDottedNonLoopbackAddresses) {
    // Passes without a check on a machine that has no such address.
    for (const std::string& address : SystemNetworkFacts().InterfaceAddresses()) {
        EXPECT_NE(address.rfind("127.", 0), 0u) << address;
        EXPECT_EQ(std::count(address.begin(), address.end(), '.'), 3) << address;
    }
}

}  // namespace
