/*
 * Checks two lookups over a source of fixed lists: the local address is the first interface
 * address, the DNS server the last one configured.
 */
#include "emule/NetworkFacts.h"

#include <gtest/gtest.h>

namespace {

using ServerList = std::optional<std::vector<std::string>>;

// The lambdas hold copies, since the parameters are gone once the source is returned.
NetworkFactsSource Source(std::vector<std::string> addresses, ServerList servers) {
    return {[addresses] { return addresses; }, [servers] { return servers; }};
}

TEST(NetworkFactsTest, LocalIpIsTheFirstInterfaceAddress) {
    EXPECT_EQ(GetLocalIp(Source({"192.168.0.10", "10.8.0.2"}, {})), "192.168.0.10");
    EXPECT_EQ(GetLocalIp(Source({"192.168.0.10"}, {})), "192.168.0.10");
    // A lookup that finds nothing after one that found something: empty, not the old one.
    EXPECT_EQ(GetLocalIp(Source({}, {})), "");
}

TEST(NetworkFactsTest, DnsServerIsTheLastConfiguredOne) {
    struct Case {
        const char* what;
        ServerList servers;
        std::string expected;
    };
    const Case cases[] = {
        {"two servers", std::vector<std::string>{"192.168.0.1", "192.168.0.2"}, "192.168.0.2"},
        {"one server", std::vector<std::string>{"192.168.0.1"}, "192.168.0.1"},
        {"no server at all", std::vector<std::string>{}, ""},
        {"unreadable: previous value stays", std::nullopt, "9.9.9.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(InfoGenerales(Source({}, c.servers), "9.9.9.9"), c.expected);
    }
}

}  // namespace
