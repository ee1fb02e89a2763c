/*
 * Starts MX queries through the fixture's query object and compares what its server recorded with
 * datagrams spelled out byte by byte. StartMXQuery returns the identifier it chose, which IdBytes
 * puts in front of the expected hex, since it can't be known beforehand. Tests wait with
 * WaitForQueries before they read server.Queries(), because the recorded list only fills once a
 * datagram has arrived. Names or server settings that can't be used must raise an exception at the
 * call itself and leave nothing waiting.
 */
#include "mail/dns/DnsQueryFixture.h"

#include <QByteArray>
#include <algorithm>
#include <string>
#include <vector>

using testsupport::RunEventLoopFor;

namespace {

QByteArray Hex(const char* text) {
    return QByteArray::fromHex(text);
}

// High byte first, as DNS headers carry it: 0x1234 becomes 12 34.
QByteArray IdBytes(std::uint16_t id) {
    QByteArray bytes;
    bytes.append(static_cast<char>(id >> 8));
    bytes.append(static_cast<char>(id & 0xFF));
    return bytes;
}

// Behind every question: an OPT record offering a 1232-byte UDP payload (RFC 6891).
const char* const kOptRecordHex =
    "00"
    "0029"
    "04D0"
    "00000000"
    "0000";

}  // namespace

using DnsQueryRequest = DnsQueryFixture;

TEST_F(DnsQueryRequest, FirstQueryIsTheStandardMxQuestionWithAnEdnsRecord) {
    const int id = query.StartMXQuery("example.org");
    ASSERT_TRUE(WaitForQueries(1));
    // After the identifier come the flags 0100 (recursion desired), one question, no answers, no
    // authority records and one additional record, the OPT. The question is the name, then type
    // 000F (MX) and class 0001 (IN).
    EXPECT_EQ(server.Queries()[0].datagram.toHex(' '),
              IdBytes(static_cast<std::uint16_t>(id))
                  .append(Hex("01000001000000000001076578616D706C65036F72670000"
                              "0F0001"))
                  .append(Hex(kOptRecordHex))
                  .toHex(' '));
    EXPECT_EQ(query.RequestId(), id);
    // 12 header octets, 13 for the name and 4 for type and class make 29; the OPT record adds 11.
    EXPECT_EQ(query.RequestLength(), 29 + 11);
    EXPECT_EQ(query.ReplyLength(), -1);
    EXPECT_TRUE(query.Waiting());
}

TEST_F(DnsQueryRequest, NamesAreWrittenAsTheyCome) {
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
    // The server's list grows across the cases, so each pass waits for one query more and looks at
    // the last.
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        const int id = query.StartMXQuery(c.domain);
        ASSERT_TRUE(WaitForQueries(++sent));
        const QByteArray datagram = server.Queries().back().datagram;
        const QByteArray expected = IdBytes(static_cast<std::uint16_t>(id))
                                        .append(Hex("01000001000000000001"))
                                        .append(Hex(c.questionHex))
                                        .append(Hex(kOptRecordHex));
        EXPECT_EQ(datagram.toHex(' '), expected.toHex(' '));
    }
}

TEST_F(DnsQueryRequest, IdentifiersCannotBeGuessedFromEarlierOnes) {
    // Counting up (or any sequence from a small state) shows in a couple of hundred queries:
    // neighbours one apart, repeats, bits that never change.
    constexpr int kQueries = 200;
    std::vector<std::uint16_t> ids;
    for (int i = 0; i < kQueries; ++i) {
        ids.push_back(static_cast<std::uint16_t>(query.StartMXQuery("example.org")));
        EXPECT_EQ(query.RequestId(), ids.back());
    }
    int successors = 0;
    for (std::size_t i = 1; i < ids.size(); ++i) {
        // The cast wraps the sum to 16 bits, so 65535 followed by 0 counts as a successor too.
        successors += static_cast<std::uint16_t>(ids[i - 1] + 1) == ids[i] ? 1 : 0;
    }
    EXPECT_LE(successors, 2);
    std::vector<std::uint16_t> distinct = ids;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_GE(distinct.size(), ids.size() - 5);  // about 0.3 repeats expected
    // A bit that was 1 at least once ends up in everSet, one that was 0 at least once in
    // everClear. Both reach 0xFFFF only if each of the 16 bits took both values.
    std::uint16_t everSet = 0;
    std::uint16_t everClear = 0;
    for (const std::uint16_t id : ids) {
        everSet |= id;
        everClear |= static_cast<std::uint16_t>(~id);
    }
    EXPECT_EQ(everSet, 0xFFFF);
    EXPECT_EQ(everClear, 0xFFFF);
    ASSERT_TRUE(WaitForQueries(kQueries));
    EXPECT_EQ(server.Queries().back().id, ids.back());
}

TEST_F(DnsQueryRequest, DomainsTheQuestionCannotHoldAreRefusedBeforeSending) {
    // Each label costs its length plus one octet and the root one more: 3 x 64 + 62 + 1 = 255, the
    // most a name may take. As text that is 253 characters.
    const std::string label63(63, 'a');
    const std::string longest = label63 + "." + label63 + "." + label63 + "." +
                                std::string(61, 'b');  // 255 octets on the wire
    // Empty labels at the front, in the middle and behind a final dot, then a label of 64. The
    // last two have valid labels but are too long in total: the added "c" alone makes 256 octets.
    const std::string refused[] = {"a..org",      ".org",
                                   "org..",       std::string(64, 'a') + ".org",
                                   longest + "c", label63 + "." + longest};
    for (const std::string& domain : refused) {
        SCOPED_TRACE(domain);
        EXPECT_THROW(query.StartMXQuery(domain), EDnsQueryException);
        EXPECT_EQ(query.RequestLength(), 0);
        EXPECT_FALSE(query.Waiting());
    }
    query.StartMXQuery(label63 + ".org");
    query.StartMXQuery(longest);
    EXPECT_EQ(query.RequestLength(), 12 + 255 + 4 + 11);
    ASSERT_TRUE(WaitForQueries(2));
    EXPECT_EQ(server.Queries()[1].name, longest);
    // Extra time for a datagram from one of the refused names to show up; the count must stay at
    // the two accepted ones.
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
        try {
            query.StartMXQuery("example.org");
            // Reached only if the call returned normally. It records a failure without leaving the
            // loop, so the other cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const ESocketException& error) {
            if (!c.message.empty()) {
                EXPECT_EQ(std::string(error.what()), c.message);
            }
        }
        EXPECT_EQ(query.ReplyLength(), -1);
        EXPECT_FALSE(query.Waiting());
    }
    // The exception is the only report of these failures: a completion delivered later from the
    // event loop would tell the caller twice.
    RunEventLoopFor(100);
    EXPECT_TRUE(completions.empty());
}
