/*
 * Checks which datagrams TDnsQuery accepts as the reply to its question and how it decodes them,
 * using replies built byte by byte and sent by a fake server on loopback. The decoding tests go
 * through the fixture's Exchange, which scripts one reply, starts a query and returns the
 * completion code; the others start queries themselves to control when, how often and from where
 * datagrams arrive. The query object keeps its decoded reply from one exchange to the next within
 * a test, and several tests depend on that.
 */
#include "mail/dns/DnsQueryFixture.h"

#include <QByteArray>
#include <string>

using fakedns::EncodeName;
using fakedns::Pointer;
using fakedns::ReplyBuilder;
using Query = FakeDnsServer::Query;
using testsupport::RunEventLoopFor;

namespace {

// Begins a reply that repeats the query's id, name and type, so it passes the question check and
// the test is about the answers alone. The default flags 0x8180 mean a response with recursion
// desired and available, and RCODE 0.
fakedns::ReplyBuilder Answering(const Query& query, std::uint16_t flags = 0x8180) {
    ReplyBuilder builder(query.id, flags);
    builder.Question(query.name, query.type);
    return builder;
}

}  // namespace

using DnsQueryReply = DnsQueryFixture;

TEST_F(DnsQueryReply, DatagramsThatAreNotTheReplyAreIgnoredWhileWaiting) {
    std::vector<Query> received;
    // Records the queries but answers none of them, so that the test can send each datagram by
    // hand.
    server.SetScript([&](const Query& q) {
        received.push_back(q);
        return std::vector<QByteArray>{};
    });
    query.StartMXQuery("example.org");
    query.StartMXQuery("example.org");  // abandons query 1
    ASSERT_TRUE(WaitForQueries(2));
    const Query& first = received[0];
    const Query& second = received[1];
    const QByteArray valid = FakeDnsServer::MxReply(second, {{10, "mx.example.org"}});

    // A correct reply to the abandoned query, sent to the port that query came from.
    server.SendTo(first, FakeDnsServer::MxReply(first, {{5, "old.example.org"}}));
    // One byte short of the 12-byte DNS header.
    server.SendTo(second, valid.left(11));
    QByteArray notResponse = valid;
    notResponse[2] = static_cast<char>(notResponse[2] & 0x7F);  // QR clear
    server.SendTo(second, notResponse);
    Query otherId = second;
    // The cast wraps an id of 65535 to 0, so the id differs from the one asked in every case.
    otherId.id = static_cast<std::uint16_t>(second.id + 1);
    server.SendTo(second, FakeDnsServer::MxReply(otherId, {{5, "old.example.org"}}));
    // The next two carry exactly the right bytes and differ only in where they come from.
    server.SendFromOtherPort(second, valid);
    server.SendFromOtherAddress(second, valid);
    // The event loop has to run before the checks: right after sending, nothing could have been
    // processed and the empty list would prove nothing.
    RunEventLoopFor(200);
    EXPECT_TRUE(completions.empty());
    EXPECT_EQ(query.ReplyLength(), -1);
    EXPECT_TRUE(query.Waiting());

    server.SendTo(second, valid);
    ASSERT_TRUE(WaitForCompletions(1));
    // Leaves time for a second completion, which the comparison with a single 0 would then catch.
    RunEventLoopFor(50);
    EXPECT_EQ(completions, std::vector<std::uint16_t>{0});
    EXPECT_EQ(query.ReplyId(), second.id);
    EXPECT_EQ(query.ReplyLength(), valid.size());
    EXPECT_EQ(query.MXExchange(0), "mx.example.org");
}

// Every datagram here has the right id and comes from the right server, so only the question
// section can tell it from the real reply.
TEST_F(DnsQueryReply, RepliesToAnotherQuestionAreDroppedWhileWaiting) {
    server.SetScript(FakeDnsServer::Silence());
    query.StartMXQuery("Example.org");
    ASSERT_TRUE(WaitForQueries(1));
    const Query asked = server.Queries()[0];
    // Adds an MX answer to the altered question, so that these replies would be usable if the
    // question were not compared.
    const auto mx = [](ReplyBuilder builder) {
        return builder.Mx("example.org", 5, "forged.example.net").Build();
    };
    // In "name as one label" the empty name's single byte at offset 12 is replaced by 13 bytes:
    // the length 0x0B, the 11 characters "example.org" and a closing zero. Printed, it looks like
    // the name asked for, but that one consists of two labels, of 7 and 3 characters. "header
    // only" announces one question and carries none.
    const struct {
        const char* what;
        QByteArray reply;
    } dropped[] = {
        {"other name", mx(ReplyBuilder(asked.id).Question("example.net"))},
        {"longer name", mx(ReplyBuilder(asked.id).Question("example.org.example.net"))},
        {"shorter name", mx(ReplyBuilder(asked.id).Question("org"))},
        {"type A", mx(ReplyBuilder(asked.id).Question("example.org", 1))},
        {"class CH", mx(ReplyBuilder(asked.id).Question("example.org", 15, 3))},
        {"no question", mx(ReplyBuilder(asked.id))},
        {"two questions",
         mx(ReplyBuilder(asked.id).Question("example.org").Question("example.org"))},
        {"name as one label", mx(ReplyBuilder(asked.id).Question(""))
                                  .replace(12, 1,
                                           QByteArray("\x0B"
                                                      "example.org\x00",
                                                      13))},
        {"header only", ReplyBuilder(asked.id).Counts(1, 0).Build()},
    };
    for (const auto& d : dropped) {
        server.SendTo(asked, d.reply);
    }
    RunEventLoopFor(200);
    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(query.Waiting());

    // The name is compared without regard to case (RFC 4343).
    server.SendTo(asked, FakeDnsServer::MxReply(
                             [&] {
                                 // Differs from the accepted form only in the letters' case; id
                                 // and sender's port stay those of the query.
                                 Query upper = asked;
                                 upper.name = "EXAMPLE.ORG";
                                 return upper;
                             }(),
                             {{10, "mx.example.org"}}));
    ASSERT_TRUE(WaitForCompletions(1));
    EXPECT_EQ(completions, std::vector<std::uint16_t>{0});
    EXPECT_EQ(query.MXExchange(0), "mx.example.org");
    // The name is reported as the reply spelled it, not as "Example.org" was asked.
    EXPECT_EQ(query.ReplyQuestionName(), "EXAMPLE.ORG");
}

TEST_F(DnsQueryReply, NameErrorIsAnAcceptedReply) {
    // Completion code 0 says only that a valid reply came. The server's verdict is in ReplyCode,
    // so a caller has to look at both.
    EXPECT_EQ(Exchange(FakeDnsServer::NxDomainReply, "nowhere.example"), 0);
    EXPECT_EQ(query.ReplyCode(), TDnsQuery::kRcodeNameError);
    EXPECT_EQ(query.AnswerCount(), 0);
    EXPECT_EQ(query.MXCount(), 0);
    EXPECT_EQ(query.ReplyQuestionName(), "nowhere.example");
    EXPECT_EQ(query.ReplyQuestionType(), 15);
    EXPECT_EQ(query.ReplyQuestionClass(), 1);
    EXPECT_EQ(query.LastError(), 0);
    EXPECT_FALSE(query.Waiting());
}

TEST_F(DnsQueryReply, HeaderAndAnswersOfMixedKindsKeepTheirOrder) {
    // AA and RA set, opcode 2 (to see the field decoded, not assumed).
    const auto reply = [](const Query& q) {
        // The flags add up to 0x9480: 0x8000 for a response, 2 << 11 = 0x1000 for the opcode,
        // 0x0400 for AA and 0x0080 for RA.
        return Answering(q, 0x8000 | (2 << 11) | 0x0400 | 0x0080)
            .Mx("example.org", 10, "mx1.example.org", 300)
            .A("mx1.example.org", {192, 0, 2, 7})
            .Mx("example.org", 20, "mx2.example.org", 0xFFFFFFFF)
            .Build();
    };
    EXPECT_EQ(Exchange(reply), 0);
    EXPECT_EQ(query.ReplyOpcode(), 2);
    EXPECT_TRUE(query.ReplyAuthoritative());
    EXPECT_FALSE(query.ReplyTruncated());
    EXPECT_TRUE(query.ReplyRecursionAvailable());
    EXPECT_EQ(query.ReplyQuestionCount(), 1);
    EXPECT_EQ(query.AnswerCount(), 3);
    const int types[] = {15, 1, 15};
    // Data indexes count separately for each kind: the A record between the two MX records has
    // index 0 of its own, and the second MX has 1, not 2.
    const int indexes[] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(query.AnswerRecordType(i), types[i]) << i;
        EXPECT_EQ(query.AnswerDataIndex(i), indexes[i]) << i;
        EXPECT_EQ(query.AnswerRecordClass(i), 1) << i;
    }
    EXPECT_EQ(query.AnswerName(1), "mx1.example.org");
    EXPECT_EQ(query.AnswerTimeToLive(0), 300);
    EXPECT_EQ(query.AnswerTimeToLive(2), -1);  // 32-bit signed, as sent
    EXPECT_EQ(query.MXCount(), 2);
    EXPECT_EQ(query.MXPreference(0), 10);
    EXPECT_EQ(query.MXExchange(1), "mx2.example.org");
    EXPECT_EQ(query.MXPreference(1), 20);
    EXPECT_EQ(query.AddressCount(), 1);
    EXPECT_EQ(query.Address(0), (TDnsQuery::TAddress{192, 0, 2, 7}));
}

TEST_F(DnsQueryReply, CnameBeforeTheMxAnswersShiftsNothing) {
    const auto reply = [](const Query& q) {
        return Answering(q)
            .Record(EncodeName("example.org"), 5, EncodeName("alias.example.net"))
            .Mx("alias.example.net", 5, "mx.example.net")
            .Build();
    };
    EXPECT_EQ(Exchange(reply), 0);
    // A CNAME (type 5) is counted as an answer but has no data index, and it uses up none of the
    // MX indexes.
    EXPECT_EQ(query.AnswerDataIndex(0), -1);
    EXPECT_EQ(query.AnswerRecordType(0), 5);
    EXPECT_EQ(query.AnswerDataIndex(1), 0);
    EXPECT_EQ(query.MXCount(), 1);
    EXPECT_EQ(query.MXExchange(0), "mx.example.net");
}

TEST_F(DnsQueryReply, CompressedNamesAreFollowed) {
    // The answer's owner is a pointer to the question name (offset 12); the exchange is one
    // label followed by a pointer to it.
    const auto reply = [](const Query& q) {
        // The record data starts with the preference, 0x000A = 10. Then come the length 4 and
        // "mail", and the pointer to offset 12, just past the header, continues the name with
        // "example.org".
        QByteArray data = QByteArray::fromHex("000A");
        data.append(QByteArray::fromHex("046D61696C")).append(Pointer(12));  // "mail" + ptr
        return Answering(q).Record(Pointer(12), 15, data).Build();
    };
    EXPECT_EQ(Exchange(reply), 0);
    EXPECT_EQ(query.AnswerName(0), "example.org");
    EXPECT_EQ(query.MXExchange(0), "mail.example.org");
    EXPECT_EQ(query.MXPreference(0), 10);
}

TEST_F(DnsQueryReply, KindArraysStopAtTheirCapacity) {
    const auto reply = [](const Query& q) {
        ReplyBuilder builder = Answering(q);
        // Eleven PTR records (type 12) are one more than the ten host names kept.
        for (int i = 0; i < 11; ++i) {
            builder.Record(Pointer(12), 12, EncodeName("h" + std::to_string(i)));
        }
        builder.Mx(q.name, 5, "mx");
        return builder.Build();
    };
    EXPECT_EQ(Exchange(reply), 0);
    EXPECT_EQ(query.AnswerCount(), 12);
    EXPECT_EQ(query.HostnameCount(), 10);
    EXPECT_EQ(query.AnswerDataIndex(9), 9);
    EXPECT_EQ(query.Hostname(9), "h9");
    // The eleventh record still counts and keeps its type; only its host name is dropped, and -1
    // says so.
    EXPECT_EQ(query.AnswerDataIndex(10), -1);
    EXPECT_EQ(query.AnswerRecordType(10), 12);
    // A full host name array does not affect the MX data behind it, which begins at its own index
    // 0.
    EXPECT_EQ(query.AnswerDataIndex(11), 0);
    EXPECT_EQ(query.MXExchange(0), "mx");

    // Outside 0..49 (0..9 for host names) every accessor gives 0 or the empty text.
    EXPECT_EQ(query.AnswerRecordType(50), 0);
    // Out of range gives 0, which is also a valid data index, so callers have to stay below
    // AnswerCount() and cannot rely on -1 here.
    EXPECT_EQ(query.AnswerDataIndex(-1), 0);
    EXPECT_EQ(query.AnswerDataIndex(50), 0);
    EXPECT_EQ(query.AnswerName(50), "");
    EXPECT_EQ(query.MXExchange(50), "");
    EXPECT_EQ(query.MXPreference(-1), 0);
    EXPECT_EQ(query.Hostname(10), "");
    EXPECT_EQ(query.Address(50), (TDnsQuery::TAddress{0, 0, 0, 0}));
}

TEST_F(DnsQueryReply, LocationDataNeedsExactlySixteenBytes) {
    const QByteArray sixteen = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
    const auto withLocation = [](QByteArray data) {
        // The data is captured by copy because the returned function runs after withLocation has
        // ended.
        return [data](const Query& q) {
            return Answering(q).Record(EncodeName(q.name), 29, data).Build();
        };
    };
    EXPECT_EQ(Exchange(withLocation(sixteen)), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(query.LocationData().data()), 16), sixteen);
    // One byte too few does not make the reply malformed: it completes with 0, and the location
    // reads as zeros instead of the previous reply's bytes.
    EXPECT_EQ(Exchange(withLocation(sixteen.left(15))), 0);
    EXPECT_EQ(query.LocationData(), (std::array<std::uint8_t, 16>{}));
}

TEST_F(DnsQueryReply, NewReplyReplacesEveryEarlierAnswer) {
    EXPECT_EQ(Exchange([](const Query& q) {
                  return FakeDnsServer::MxReply(q, {{1, "a.example"}, {2, "b.example"}});
              }),
              0);
    EXPECT_EQ(Exchange([](const Query& q) { return FakeDnsServer::MxReply(q, {{3, "c"}}); }), 0);
    EXPECT_EQ(query.MXCount(), 1);
    EXPECT_EQ(query.MXExchange(0), "c");
    // Index 1 was "b.example" in the first reply; a shorter reply must not let it show through.
    EXPECT_EQ(query.MXExchange(1), "");
    EXPECT_EQ(query.AnswerRecordType(1), 0);
}

TEST_F(DnsQueryReply, ExchangersByPreferenceForTheDispatch) {
    EXPECT_EQ(Exchange([](const Query& q) {
                  return FakeDnsServer::MxReply(q, {{20, "a"}, {10, "b"}, {20, "c"}});
              }),
              0);
    using MX = TDnsQuery::TMXAnswer;
    // The two hosts of preference 20 stay in the order the reply gave them, "a" before "c".
    EXPECT_EQ(query.MXAnswersByPreference(), (std::vector<MX>{{10, "b"}, {20, "a"}, {20, "c"}}));

    EXPECT_EQ(Exchange(FakeDnsServer::NullMxReply), 0);
    // A null MX remains as an entry with an empty host, which keeps it distinct from the empty
    // list of a reply without MX records.
    EXPECT_EQ(query.MXAnswersByPreference(), (std::vector<MX>{{0, ""}}));

    EXPECT_EQ(Exchange(FakeDnsServer::NoDataReply), 0);
    EXPECT_TRUE(query.MXAnswersByPreference().empty());
}

TEST_F(DnsQueryReply, MalformedReplyCompletesWithItsOwnCodeAndKeepsTheEarlierReply) {
    // A good reply comes first, so that there is something the malformed ones could damage.
    EXPECT_EQ(Exchange([](const Query& q) {
                  return FakeDnsServer::MxReply(q, {{10, "good.example"}});
              }),
              0);
    const auto selfPointer = [](const Query& q) {
        ReplyBuilder builder = Answering(q);
        // The record will start at this offset, and its owner name is a pointer to the same
        // offset. Following it without a limit would never end.
        const int at = builder.Size();
        return builder.Record(Pointer(static_cast<std::uint16_t>(at)), 15, "\x00\x01\x00").Build();
    };
    const auto cutShort = [](const Query& q) {
        const QByteArray whole = FakeDnsServer::MxReply(q, {{10, "bad.example"}});
        // Without its last three bytes the datagram ends inside the record it announces.
        return whole.left(whole.size() - 3);
    };
    // Two lambdas never share a type, so both are wrapped in std::function to fit in one list.
    for (const auto& reply : {std::function<QByteArray(const Query&)>(selfPointer),
                              std::function<QByteArray(const Query&)>(cutShort)}) {
        EXPECT_EQ(Exchange(reply), TDnsQuery::kErrorMalformedReply);
        EXPECT_EQ(query.LastError(), sockerr::kMalformedReply);
        // The length -1 is how a caller sees that the MX data still readable below belongs to an
        // earlier reply.
        EXPECT_EQ(query.ReplyLength(), -1);
        EXPECT_EQ(query.MXCount(), 1);
        EXPECT_EQ(query.MXExchange(0), "good.example");
    }
}

TEST_F(DnsQueryReply, SilenceIsRetransmittedThenTimesOut) {
    using std::chrono::milliseconds;
    // Two retransmission times and a final wait: the first sending plus two repeats make the three
    // datagrams expected below.
    query.RetryTimes = {{milliseconds(60), milliseconds(120)}, milliseconds(500)};
    query.StartMXQuery("example.org");
    ASSERT_TRUE(WaitForCompletions(1));
    EXPECT_EQ(completions, std::vector<std::uint16_t>{TDnsQuery::kErrorTimedOut});
    EXPECT_EQ(query.LastError(), sockerr::kTimedOut);
    EXPECT_EQ(query.ReplyLength(), -1);
    ASSERT_EQ(server.Queries().size(), 3u);
    for (const Query& sent : server.Queries()) {
        // Each repeat has the same bytes, id included, and the same source port, so a reply to any
        // one of them fits the query.
        EXPECT_EQ(sent.datagram, server.Queries()[0].datagram);
        EXPECT_EQ(sent.fromPort, server.Queries()[0].fromPort);
    }
    // A late reply after the timeout is not reported.
    server.SendTo(server.Queries()[0], FakeDnsServer::MxReply(server.Queries()[0], {{1, "x"}}));
    RunEventLoopFor(150);
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_EQ(server.Queries().size(), 3u);
}

TEST_F(DnsQueryReply, ReplyToARetransmissionIsReportedOnce) {
    using std::chrono::milliseconds;
    query.RetryTimes = {{milliseconds(50), milliseconds(50)}, milliseconds(3000)};
    int seen = 0;
    server.SetScript([&](const Query& q) {
        // The first sending goes unanswered, which forces a retransmission; that one gets the same
        // reply twice.
        if (++seen < 2) {
            return std::vector<QByteArray>{};
        }
        const QByteArray reply = FakeDnsServer::MxReply(q, {{10, "mx.example.org"}});
        return std::vector<QByteArray>{reply, reply};  // a duplicate, as after retransmission
    });
    query.StartMXQuery("example.org");
    ASSERT_TRUE(WaitForCompletions(1));
    // Much longer than the 50 ms retry time, so a further sending or a second completion would
    // show up in the counts.
    RunEventLoopFor(200);
    EXPECT_EQ(completions, std::vector<std::uint16_t>{0});
    EXPECT_EQ(server.Queries().size(), 2u);
    EXPECT_EQ(query.MXExchange(0), "mx.example.org");
}

TEST_F(DnsQueryReply, AQueryCanBeStartedFromTheCompletion) {
    server.SetScript(FakeDnsServer::AnswerMx({{10, "mx.example.org"}}));
    // Takes the place of the fixture's callback, so it has to record the completions itself.
    query.OnRequestDone = [this](TDnsQuery& sender, const MailError& error) {
        completions.push_back(CodeOf(error));
        // Only the first completion starts another query; without the condition each reply would
        // lead to a new one without end.
        if (completions.size() == 1) {
            sender.StartMXQuery("second.example");
        }
    };
    query.StartMXQuery("first.example");
    ASSERT_TRUE(WaitForCompletions(2));
    EXPECT_EQ(completions, (std::vector<std::uint16_t>{0, 0}));
    EXPECT_EQ(query.ReplyQuestionName(), "second.example");
}
