#include "mail/dispatch/Exchangers.h"

#include <gtest/gtest.h>

namespace {

using Answers = std::vector<TDnsQuery::TMXAnswer>;

}  // namespace

// The hosts to try come from the answer alone: by preference, a null MX is no host at all,
// no MX record is the domain itself, and an error RCODE never falls back to the domain.
TEST(ExchangersTest, TheAnswerChoosesTheHostsOrSaysWhyThereAreNone) {
    struct Case {
        const char* name;
        Answers answers;  // already by preference, as the query gives them
        int rcode;
        std::vector<std::string> hosts;
        MailError error;
    };
    const Case cases[] = {
        {"by preference",
         {{5, "a.example.test"}, {10, "b.example.test"}},
         0,
         {"a.example.test", "b.example.test"},
         {}},
        {"a null MX beside a real one is skipped",
         {{0, ""}, {10, "mx.example.test"}},
         0,
         {"mx.example.test"},
         {}},
        {"null MX", {{0, ""}}, 0, {}, {ErrorKind::DnsAnswer, 0, "null MX"}},
        {"no MX: the domain itself", {}, 0, {"example.test"}, {}},
        {"NXDOMAIN", {}, 3, {}, {ErrorKind::DnsAnswer, 3, "RCODE 3"}},
        {"SERVFAIL", {}, 2, {}, {ErrorKind::DnsAnswer, 2, "RCODE 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExchangerChoice choice = ChooseExchangers("example.test", c.answers, c.rcode);
        EXPECT_EQ(choice.hosts, c.hosts);
        EXPECT_EQ(choice.error, c.error)
            << ErrorKindName(choice.error.kind) << " " << choice.error.code;
    }
}

TEST(ExchangersTest, TheDnsServerIsAnAddressWithAnOptionalPort) {
    struct Case {
        const char* text;
        std::string address;
        std::string port;
    };
    const Case cases[] = {
        {"192.0.2.1", "192.0.2.1", "53"},          {" 192.0.2.1:5353 ", "192.0.2.1", "5353"},
        {"[2001:db8::1]:54", "2001:db8::1", "54"}, {"[2001:db8::1]", "2001:db8::1", "53"},
        {"2001:db8::1", "2001:db8::1", "53"},      {"", "", "53"},
    };
    for (const Case& c : cases) {
        const DnsServerAddress server = ParseDnsServer(c.text);
        EXPECT_EQ(server.address, c.address) << c.text;
        EXPECT_EQ(server.port, c.port) << c.text;
    }
}
