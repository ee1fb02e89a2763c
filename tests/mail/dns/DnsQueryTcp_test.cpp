// A reply truncated over UDP is asked for again over TCP, from the same server.

#include "mail/dns/DnsQueryFixture.h"

#include <QByteArray>
#include <chrono>
#include <string>

using fakedns::ReplyBuilder;
using Query = FakeDnsServer::Query;
using testsupport::RunEventLoopFor;

namespace {

constexpr std::uint16_t kTruncatedFlags = 0x8380;  // QR, TC, RD, RA

// Preferences run from 20 to 59, and the best one, 5, comes last. Arrival order and preference
// order therefore differ, and a result that was merely left unsorted would show.
FakeDnsServer::MxList ManyExchangers() {
    FakeDnsServer::MxList exchangers;
    for (int i = 0; i < 40; ++i) {
        exchangers.push_back({static_cast<std::uint16_t>(20 + i),
                              "exchanger-" + std::to_string(i) + ".example.org"});
    }
    exchangers.push_back({5, "best.example.org"});
    return exchangers;
}

// What a server sends when the whole set does not fit: TC and the records that did.
QByteArray TruncatedReply(const Query& q) {
    return ReplyBuilder(q.id, kTruncatedFlags)
        .Question(q.name, q.type)
        .Mx(q.name, 20, "exchanger-0.example.org")
        .Build();
}

// Scripts return a list of messages to send for one query; this wraps the common case of a single
// one.
std::vector<QByteArray> One(QByteArray reply) {
    return {std::move(reply)};
}

}  // namespace

using DnsQueryTcp = DnsQueryFixture;

TEST_F(DnsQueryTcp, TruncatedReplyIsAskedAgainOverTcpAndOnlyTheWholeSetCounts) {
    server.SetScript([](const Query& q) { return One(TruncatedReply(q)); });
    server.SetTcpScript(
        [](const Query& q) { return One(FakeDnsServer::MxReply(q, ManyExchangers())); });
    query.StartMXQuery("example.org");
    ASSERT_TRUE(WaitForCompletions(1));
    // One completion with code 0: the truncated UDP reply must not report a result of its own
    // before the TCP one arrives.
    EXPECT_EQ(completions, std::vector<std::uint16_t>{0});
    ASSERT_EQ(server.Queries().size(), 2u);
    const Query& udp = server.Queries()[0];
    const Query& tcp = server.Queries()[1];
    EXPECT_FALSE(udp.overTcp);
    EXPECT_TRUE(tcp.overTcp);
    // The retry repeats the question byte for byte, identifier included. The length prefix that
    // TCP puts before a message is not part of the recorded datagram, or the two could not be
    // equal.
    EXPECT_EQ(tcp.datagram, udp.datagram);
    EXPECT_FALSE(query.ReplyTruncated());
    // 40 numbered exchangers and the best one. Had the record from the truncated reply been kept,
    // there would be 42; had only that reply counted, 1.
    EXPECT_EQ(query.MXCount(), 41);
    // The expected reply is built again from the recorded query, so its identifier and question
    // match what was really sent.
    EXPECT_EQ(query.ReplyLength(), FakeDnsServer::MxReply(tcp, ManyExchangers()).size());
    ASSERT_FALSE(query.MXAnswersByPreference().empty());
    EXPECT_EQ(query.MXAnswersByPreference()[0].Exchange, "best.example.org");
}

TEST_F(DnsQueryTcp, MessagesOnTheConnectionThatDoNotAnswerAreSkipped) {
    server.SetScript([](const Query& q) { return One(TruncatedReply(q)); });
    server.SetTcpScript([](const Query& q) {
        Query otherId = q;
        // Flipping the top bit gives a different identifier whatever the query drew: 0x1234
        // becomes 0x9234.
        otherId.id = static_cast<std::uint16_t>(q.id ^ 0x8000);
        Query otherName = q;
        otherName.name = "example.net";
        // The wrong replies come first and carry preference 1, so a query that took the first
        // message, or merged them all, would not end with mx.example.org alone.
        return std::vector<QByteArray>{
            FakeDnsServer::MxReply(otherId, {{1, "wrong-id.example"}}),
            FakeDnsServer::MxReply(otherName, {{1, "wrong-name.example"}}),
            QByteArray("\x00\x01", 2),  // shorter than a header
            FakeDnsServer::MxReply(q, {{10, "mx.example.org"}}),
        };
    });
    query.StartMXQuery("example.org");
    ASSERT_TRUE(WaitForCompletions(1));
    EXPECT_EQ(completions, std::vector<std::uint16_t>{0});
    EXPECT_EQ(query.MXCount(), 1);
    EXPECT_EQ(query.MXExchange(0), "mx.example.org");
}

TEST_F(DnsQueryTcp, TcpThatGivesNoWholeReplyNeverCompletesWithSuccess) {
    using std::chrono::milliseconds;
    struct Case {
        const char* what;
        std::function<void(FakeDnsServer&)> arrange;
        std::uint16_t error;
    };
    // Each row changes only the TCP side; UDP answers with truncation in all of them. The codes
    // differ so that a refused connection, a closed one, a useless reply and silence stay
    // distinguishable for the caller.
    const Case cases[] = {
        {"TCP refused", [](FakeDnsServer& s) { s.CloseTcp(); }, sockerr::kConnectionRefused},
        {"closed without answering",
         [](FakeDnsServer& s) { s.SetTcpScript(FakeDnsServer::Silence()); },
         sockerr::kConnectionReset},
        {"still truncated over TCP",
         [](FakeDnsServer& s) {
             s.SetTcpScript([](const Query& q) { return One(TruncatedReply(q)); });
         },
         TDnsQuery::kErrorMalformedReply},
        {"message too short for the question",
         [](FakeDnsServer& s) {
             s.SetTcpScript([](const Query& q) {
                 // Dropped, the connection stays open: the give-up time ends the wait.
                 return One(FakeDnsServer::MxReply(q, {{1, "x"}}).left(20));
             });
         },
         TDnsQuery::kErrorTimedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server and query per case, since an arrangement such as CloseTcp would otherwise
        // carry over into the next one.
        FakeDnsServer local;
        local.SetScript([](const Query& q) { return One(TruncatedReply(q)); });
        c.arrange(local);
        TDnsQuery asker;
        asker.Addr = local.Address();
        asker.Port = local.PortText();
        // Short times keep the timeout case quick: a retry step of 100 ms and giving up at 600 ms.
        asker.RetryTimes = {{milliseconds(100)}, milliseconds(600)};
        std::vector<std::uint16_t> done;
        asker.OnRequestDone = [&](TDnsQuery&, const MailError& error) {
            done.push_back(CodeOf(error));
        };
        asker.StartMXQuery("example.org");
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !done.empty(); }));
        // Longer than the 100 ms retry step, so a leftover retransmission or a second completion
        // would turn up before the checks.
        RunEventLoopFor(150);
        EXPECT_EQ(done, std::vector<std::uint16_t>{c.error});
        EXPECT_EQ(asker.ReplyLength(), -1);
        // The truncated UDP reply was neither retransmitted after nor taken as the answer.
        EXPECT_EQ(asker.MXCount(), 0);
        // The server keeps UDP and TCP queries in one list, so the UDP ones have to be picked out.
        std::size_t udpQueries = 0;
        for (const Query& q : local.Queries()) {
            udpQueries += q.overTcp ? 0 : 1;
        }
        EXPECT_EQ(udpQueries, 1u);
    }
}
