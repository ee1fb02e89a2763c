/*
 * Starts MX queries against the fixture's server and compares the datagrams it collected with
 * bytes written out by hand. A datagram needs time to arrive, so WaitForQueries has to succeed
 * before server.Queries() is read. The identifier shows how far a refused query got: a name that
 * cannot be encoded leaves it unchanged, while an unusable server address or port is noticed after
 * it has advanced. The last two tests also run the event loop for a while, so that a stray
 * datagram or completion would have time to show up.
 */
#include "mail/DnsQueryFixture.h"

#include <QByteArray>
#include <string>

using testsupport::RunEventLoopFor;

namespace {

// Makes SetRequestId callable from a test, so the wrap can be reached without sending 65535
// queries first.
class SeededDnsQuery : public TDnsQuery {
  public:
    using TDnsQuery::SetRequestId;
};

QByteArray Hex(const char* text) {
    return QByteArray::fromHex(text);
}

}  // namespace

using DnsQueryRequest = DnsQueryFixture;

TEST_F(DnsQueryRequest, FirstQueryIsTheStandardMxQuestion) {
    EXPECT_EQ(query.StartMXQuery("example.org"), 1);
    ASSERT_TRUE(WaitForQueries(1));
    EXPECT_EQ(server.Queries()[0].datagram.toHex(' '),
              Hex("000101000001000000000000076578616D706C65036F72670000"
                  "0F0001")
                  .toHex(' '));
    // 12 header bytes, 13 for the name (1+7 for example, 1+3 for org, 1 for the root) and 4 for
    // type and class.
    EXPECT_EQ(query.RequestLength(), 29);
    EXPECT_EQ(query.ReplyLength(), -1);
    EXPECT_TRUE(query.Waiting());
}

TEST_F(DnsQueryRequest, NamesAreWrittenAsTheyComeAndIdsCountUp) {
    struct Case {
        std::string domain;
        const char* questionHex;  // behind the header
    };
    const Case cases[] = {
        {"example.org", "076578616D706C65036F726700000F0001"},
        {"example.org.", "076578616D706C65036F726700000F0001"},  // final dot adds nothing
        {"", "00000F0001"},                                      // the root
        {".", "00000F0001"},
        {"MiXeD.Example",
         "054D695865440745"
         "78616D706C6500000F0001"},  // no case folding
    };
    // Serves as both the expected identifier and the number of queries so far, which agree because
    // the fixture's query starts from 0.
    std::uint16_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        ++id;
        EXPECT_EQ(query.StartMXQuery(c.domain), id);
        ASSERT_TRUE(WaitForQueries(id));
        const QByteArray datagram = server.Queries().back().datagram;
        QByteArray expected;
        // The identifier goes out high byte first.
        expected.append(static_cast<char>(id >> 8));
        expected.append(static_cast<char>(id & 0xFF));
        expected.append(Hex("01000001000000000000"));
        expected.append(Hex(c.questionHex));
        EXPECT_EQ(datagram.toHex(' '), expected.toHex(' '));
    }
}

TEST_F(DnsQueryRequest, IdentifierWrapsFrom65535ToZero) {
    SeededDnsQuery seeded;
    seeded.Addr = server.Address();
    seeded.Port = server.PortText();
    seeded.SetRequestId(65534);
    EXPECT_EQ(seeded.StartMXQuery("example.org"), 65535);
    EXPECT_EQ(seeded.StartMXQuery("example.org"), 0);
    ASSERT_TRUE(WaitForQueries(2));
    EXPECT_EQ(server.Queries()[0].id, 65535);
    EXPECT_EQ(server.Queries()[1].id, 0);
}

TEST_F(DnsQueryRequest, DomainsTheQuestionCannotHoldAreRefusedBeforeSending) {
    const std::string label63(63, 'a');
    // Three labels take 3 * 64 octets, the last 1 + 61, the root 1: 255, the most a name may have.
    // One more character makes 256.
    const std::string longest = label63 + "." + label63 + "." + label63 + "." +
                                std::string(61, 'b');  // 255 octets on the wire
    const std::string refused[] = {"a..org",      ".org",
                                   "org..",       std::string(64, 'a') + ".org",
                                   longest + "c", label63 + "." + longest};
    for (const std::string& domain : refused) {
        SCOPED_TRACE(domain);
        EXPECT_THROW(query.StartMXQuery(domain), EDnsQueryException);
        // Still 0, so a refused name uses up no identifier and the first accepted one below gets
        // 1.
        EXPECT_EQ(query.RequestId(), 0);
    }
    EXPECT_EQ(query.StartMXQuery(label63 + ".org"), 1);
    EXPECT_EQ(query.StartMXQuery(longest), 2);
    EXPECT_EQ(query.RequestLength(), 12 + 255 + 4);
    ASSERT_TRUE(WaitForQueries(2));
    EXPECT_EQ(server.Queries()[1].name, longest);
    // Leaves time for a datagram from a refused name to arrive before the count is checked.
    RunEventLoopFor(50);
    EXPECT_EQ(server.Queries().size(), 2u);
}

TEST_F(DnsQueryRequest, UnusableServerRaisesAndNeverCompletes) {
    struct Case {
        std::string addr;
        std::string port;
        std::string message;  // empty: any message
    };
    const Case cases[] = {
        {"", "53", "Connect: No IP Address Specified"},
        {"not an address", "53", ""},
        {"127.0.0.1", "no-such-service-here", ""},
        {"127.0.0.1", "70000", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr + ":" + c.port);
        query.Addr = c.addr;
        query.Port = c.port;
        const int idBefore = query.RequestId();
        try {
            query.StartMXQuery("example.org");
            ADD_FAILURE() << "no exception";
        } catch (const ESocketException& error) {
            if (!c.message.empty()) {
                EXPECT_EQ(std::string(error.what()), c.message);
            }
        }
        // Unlike a refused name, a failed connect has already taken its identifier.
        EXPECT_EQ(query.RequestId(), idBefore + 1);
        EXPECT_EQ(query.ReplyLength(), -1);
        EXPECT_FALSE(query.Waiting());
    }
    RunEventLoopFor(100);
    EXPECT_TRUE(completions.empty());
}
