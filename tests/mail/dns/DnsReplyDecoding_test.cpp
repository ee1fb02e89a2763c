/*
 * Feeds hand-built DNS messages to the reply decoder, the TCP stream framer and the check that
 * matches a reply to its question, without a socket or an event loop. ReplyBuilder assembles
 * well-formed messages, while raw record data and Pointer let a test place broken names at known
 * offsets. Decode hands the bytes to DecodeDnsReply, which either returns a filled TDnsReply or
 * throws EMalformedDnsReply. Many offsets rest on the layout of a 12-octet header followed by the
 * question for example.org, which takes 17.
 */
#include "fakes/FakeDnsServer.h"
#include "mail/dns/DnsQuery.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <span>
#include <string>

using fakedns::EncodeName;
using fakedns::Pointer;
using fakedns::ReplyBuilder;

namespace {

TDnsReply Decode(const QByteArray& datagram) {
    // The span only borrows the bytes. A temporary passed by a test lives until the call has
    // returned, which is long enough.
    return DecodeDnsReply(std::span(reinterpret_cast<const std::uint8_t*>(datagram.constData()),
                                    static_cast<std::size_t>(datagram.size())));
}

// The preference goes first, high byte first, then the exchange exactly as given. Nothing is
// checked or encoded, so tests can pass pointers and broken names.
QByteArray MxData(std::uint16_t preference, const QByteArray& exchangeWire) {
    QByteArray data;
    data.append(static_cast<char>(preference >> 8)).append(static_cast<char>(preference & 0xFF));
    return data.append(exchangeWire);
}

// A reply using every kind of record the decoder stores, with compressed names.
QByteArray RichReply() {
    ReplyBuilder builder(7);
    builder.Question("example.org");
    // Offset 12 is the question's name, right behind the header. The label "mx" followed by that
    // pointer reads as mx.example.org.
    builder.Record(Pointer(12), 15, MxData(10, QByteArray("\x02mx", 3).append(Pointer(12))));
    builder.A("mx.example.org", {192, 0, 2, 1});
    builder.Ptr("1.2.0.192.in-addr.arpa", "mx.example.org");
    builder.Record(Pointer(12), 29, QByteArray(16, '\x01'));
    builder.Record(Pointer(12), 16, QByteArray("\x03txt", 4));
    return builder.Build();
}

}  // namespace

TEST(DnsReplyDecoding, EveryTruncatedPrefixIsMalformed) {
    const QByteArray whole = RichReply();
    // The whole reply has to decode first; otherwise the failures below could come from the
    // message itself and not from the cut.
    const TDnsReply reply = Decode(whole);
    ASSERT_EQ(reply.MXCount, 1);
    EXPECT_EQ(reply.MXExchange[0], "mx.example.org");
    EXPECT_EQ(reply.Hostname[0], "mx.example.org");
    // Stops one short of the full size, as that length is the valid reply. Length 0, an empty
    // buffer, is included.
    for (qsizetype length = 0; length < whole.size(); ++length) {
        EXPECT_THROW(Decode(whole.left(length)), EMalformedDnsReply) << "length " << length;
    }
}

TEST(DnsReplyDecoding, HostileNamesAreRefused) {
    // The reply: header (12), question example.org (13 + 4), answer owner pointer (2),
    // type/class/ttl/rdlength (10), preference (2): the exchange starts at offset 43.
    const std::uint16_t exchangeAt = 12 + 17 + 2 + 10 + 2;
    const struct {
        const char* what;
        QByteArray exchange;
    } cases[] = {
        {"pointer to itself", Pointer(exchangeAt)},
        {"pointer forward", Pointer(exchangeAt + 2)},
        {"label past the end", QByteArray("\x3Fshort", 6)},
        {"reserved label type 0x40", QByteArray("\x41x\x00", 3)},
        {"reserved label type 0x80", QByteArray("\x81x\x00", 3)},
        // Backwards from the pointer, but into the stretch that led to it: "b" repeats
        // forever in a decoder that only compares with the pointer's own position.
        {"loop inside one stretch", QByteArray("\x01"
                                               "a"
                                               "\x01"
                                               "b",
                                               4)
                                        .append(Pointer(exchangeAt + 2))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReplyBuilder builder(1);
        builder.Question("example.org");
        builder.Record(Pointer(12), 15, MxData(10, c.exchange));
        // Guards the computed offset: if the builder laid the message out differently, the
        // pointers would aim elsewhere and the cases would no longer test what they say. The
        // search starts at 29, behind the question.
        ASSERT_EQ(builder.Build().indexOf(c.exchange, 29), exchangeAt);
        EXPECT_THROW(Decode(builder.Build()), EMalformedDnsReply);
    }
}

TEST(DnsReplyDecoding, NamesThroughBackwardPointersStillEndAt255Octets) {
    // Stretches of one 63-byte label, each pointing back at the one before, sit in a TXT
    // record that the decoder does not read; the MX exchange then points into the chain.
    ReplyBuilder builder(1);
    builder.Question("example.org");
    // The owner pointer takes 2 octets, and type, class, TTL and data length take 10, so the TXT
    // data begins 12 behind the current end.
    const int txtDataAt = builder.Size() + 2 + 10;
    QByteArray stretches;
    std::vector<int> starts;
    for (int i = 0; i < 4; ++i) {
        // Pointers count from the start of the message, not of the record. With the data at 41,
        // the stretches start at 41, 106, 172 and 238: the first is 65 octets long with its root
        // byte, the others 66 with their pointer.
        starts.push_back(txtDataAt + static_cast<int>(stretches.size()));
        stretches.append(static_cast<char>(63)).append(QByteArray(63, 'x'));
        stretches.append(i == 0 ? QByteArray(1, '\0') : Pointer(starts[i - 1]));
    }
    builder.Record(Pointer(12), 16, stretches);

    const auto decodeWithExchange = [&](const QByteArray& exchange) {
        // Working on a copy leaves the builder with just the TXT record, so both calls start from
        // the same bytes and the offsets in starts stay right.
        ReplyBuilder reply = builder;
        reply.Record(Pointer(12), 15, MxData(10, exchange));
        return Decode(reply.Build());
    };
    // "z" + three stretches: 2 + 3 x 64 + 1 = 195 octets.
    EXPECT_EQ(
        decodeWithExchange(QByteArray("\x01z", 2).append(Pointer(starts[2]))).MXExchange[0].size(),
        1u + 3u * 64u);
    // "z" + four stretches: 2 + 4 x 64 + 1 = 259 octets.
    EXPECT_THROW(decodeWithExchange(QByteArray("\x01z", 2).append(Pointer(starts[3]))),
                 EMalformedDnsReply);
}

TEST(DnsReplyDecoding, RecordDataMustHoldWhatItsTypeNeeds) {
    struct Case {
        const char* what;
        std::uint16_t type;
        QByteArray data;
    };
    // The first row has a preference and nothing behind it. In the second and the last, the label
    // fills the data to its end, with no root byte or pointer to finish the name. An A record
    // needs four bytes and gets two.
    const Case cases[] = {
        {"MX without exchange", 15, QByteArray("\x00\x0A", 2)},
        {"MX name beyond the record", 15, QByteArray("\x00\x0A\x02mx", 5)},
        {"A of two bytes", 1, QByteArray("\xC0\x00", 2)},
        {"PTR of one label without end", 12, QByteArray("\x03www", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Another record follows, so the data's reads could run on into it.
        ReplyBuilder builder(1);
        builder.Question("example.org");
        builder.Record(Pointer(12), c.type, c.data);
        builder.Mx("example.org", 5, "mx.example.org");
        EXPECT_THROW(Decode(builder.Build()), EMalformedDnsReply);
    }
}

TEST(DnsReplyDecoding, AllQuestionsAreSkippedBeforeTheAnswers) {
    ReplyBuilder builder(1);
    // The second question differs in name and type. A decoder that skipped only one would read it
    // as the first answer; one that kept the last would report example.net.
    builder.Question("example.org").Question("example.net", 1);
    builder.Mx("example.org", 10, "mx.example.org");
    const TDnsReply reply = Decode(builder.Build());
    EXPECT_EQ(reply.QuestionCount, 2);
    EXPECT_EQ(reply.QuestionName, "example.org");
    EXPECT_EQ(reply.MXExchange[0], "mx.example.org");
}

TEST(DnsReplyDecoding, NameOfExactly255OctetsIsKept) {
    const std::string label(63, 'q');
    // 3 x 64 + 62 + 1 = 255 octets, the limit itself, so a check that is off by one would refuse
    // it.
    const std::string name = label + "." + label + "." + label + "." + std::string(61, 'r');
    ReplyBuilder builder(1);
    builder.Question("example.org").Mx("example.org", 1, name);
    EXPECT_EQ(Decode(builder.Build()).MXExchange[0], name);
}

TEST(DnsReplyDecoding, AtMostFiftyAnswersAreStored) {
    // More than 50 records never fit a 512-byte datagram; the decoder still holds the line
    // when given a longer buffer.
    ReplyBuilder builder(1);
    builder.Question("example.org");
    for (int i = 0; i < 55; ++i) {
        // Each exchange is just a pointer to the question's name, which keeps a record at 16
        // octets. The preference equals the record's position, so a stored entry shows which
        // answer it came from.
        builder.Record(Pointer(12), 15, MxData(static_cast<std::uint16_t>(i), Pointer(12)));
    }
    const TDnsReply reply = Decode(builder.Build());
    // The count still tells how many answers the message has, so it can exceed what was stored.
    // Code that walks the stored records must not use it as the bound.
    EXPECT_EQ(reply.AnswerCount, 55);
    EXPECT_EQ(reply.MXCount, 50);
    EXPECT_EQ(reply.MXPreference[49], 49);
    EXPECT_EQ(reply.AnswerDataIndex[49], 49);
}

TEST(DnsReplyDecoding, TruncationIsReported) {
    // The two values differ only in 0x0200, the TC bit. A truncated reply is still decoded and
    // merely marked; it doesn't throw.
    for (const std::uint16_t flags : {0x8180, 0x8380}) {
        ReplyBuilder builder(1, flags);
        builder.Question("example.org").Mx("example.org", 1, "mx.example.org");
        EXPECT_EQ(Decode(builder.Build()).Truncated, (flags & 0x0200) != 0) << flags;
    }
}

TEST(DnsReplyDecoding, StreamFramerGivesBackEachMessageWhateverThePieces) {
    const QByteArray first = ReplyBuilder(1).Question("example.org").Build();
    const QByteArray second = RichReply();
    const auto framed = [](const QByteArray& message) {
        QByteArray bytes;
        // DNS over TCP puts a two-byte length, high byte first, before each message; the length
        // doesn't count itself.
        bytes.append(static_cast<char>(message.size() >> 8));
        bytes.append(static_cast<char>(message.size() & 0xFF));
        return bytes.append(message);
    };
    // Two length bytes and five of the message: a beginning that never gets its end.
    const QByteArray partial = framed(second).left(7);
    // The empty message in the middle is framed as 00 00. It has to come out as a message of its
    // own and must not be confused with "nothing complete yet", which would end the loop below
    // early.
    const QByteArray stream = framed(first) + framed(QByteArray()) + framed(second) + partial;
    const auto bytes = [](const QByteArray& b) {
        return std::span(reinterpret_cast<const std::uint8_t*>(b.constData()),
                         static_cast<std::size_t>(b.size()));
    };
    const auto asVector = [&](const QByteArray& b) {
        const auto s = bytes(b);
        return std::vector<std::uint8_t>(s.begin(), s.end());
    };
    const std::vector<std::vector<std::uint8_t>> expected{asVector(first), {}, asVector(second)};
    // Both ends are included, so one piece may be empty. The cuts in between also fall inside
    // length prefixes and inside message bodies.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        TDnsStreamFramer framer;
        std::vector<std::vector<std::uint8_t>> taken;
        for (const QByteArray& piece : {stream.left(cut), stream.mid(cut)}) {
            framer.Append(bytes(piece));
            // One piece may complete several messages, so the framer is drained after each Append.
            while (auto message = framer.TakeMessage()) {
                taken.push_back(std::move(*message));
            }
        }
        EXPECT_EQ(taken, expected);
        // The seven bytes of the unfinished message stay buffered, its length prefix included.
        EXPECT_EQ(framer.Pending(), static_cast<std::size_t>(partial.size()));
    }
}

TEST(DnsReplyDecoding, ReplyToAQuestionNeedsItsIdAndExactlyThatQuestion) {
    // Written in mixed case, since names compare without regard to case. The explicit length 4 is
    // needed because the literal contains zero bytes.
    const QByteArray question = EncodeName("Example.ORG").append("\x00\x0F\x00\x01", 4);
    const auto span = [](const QByteArray& b) {
        return std::span(reinterpret_cast<const std::uint8_t*>(b.constData()),
                         static_cast<std::size_t>(b.size()));
    };
    // Same identifier and question, but flags 0x0100 lack the QR bit that marks a reply.
    QByteArray query = ReplyBuilder(9, 0x0100).Question("example.org").Build();
    // RichReply carries identifier 7, so its first two bytes are overwritten with 9 to match.
    // Class 0x0101 shares its low byte with class 1 and only fails if both bytes are compared.
    // Chopping two bytes removes the class from the question.
    const struct {
        const char* what;
        QByteArray message;
        bool answers;
    } cases[] = {
        {"echo in other case", ReplyBuilder(9).Question("EXAMPLE.org").Build(), true},
        {"with answers", RichReply().replace(0, 2, QByteArray("\x00\x09", 2)), true},
        {"other id", ReplyBuilder(10).Question("example.org").Build(), false},
        {"a query, not a reply", query, false},
        {"type A", ReplyBuilder(9).Question("example.org", 1).Build(), false},
        {"class 0x0101", ReplyBuilder(9).Question("example.org", 15, 0x0101).Build(), false},
        {"cut inside the question", ReplyBuilder(9).Question("example.org").Build().chopped(2),
         false},
        {"header only", ReplyBuilder(9).Counts(1, 0).Build(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsReplyTo(span(c.message), 9, span(question)), c.answers);
    }
}
