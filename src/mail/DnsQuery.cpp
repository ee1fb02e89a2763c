/*
 * Asks a DNS server one question at a time over UDP and decodes the reply into fixed-size tables.
 * StartMXQuery builds the request in requestBuffer_, sends it and arms two timers; from then on
 * timer and socket events drive the query through Retransmit and HandleReplyDatagram. An accepted
 * reply, a malformed one, a socket error and the final timeout all end in Complete, which clears
 * waiting_ before it calls the owner. DecodeDnsReply needs no socket, but must read header,
 * questions and answers in that order, because each part starts where the one before it ended.
 */
#include "mail/DnsQuery.h"

#include "platform/ByteReader.h"

#include <algorithm>
#include <optional>

namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kMaxLabelLength = 63;  // RFC 1035 2.3.4
constexpr std::size_t kMaxNameLength = 255;  // RFC 1035 2.3.4, octets on the wire
constexpr int kMaxPointerJumps = 64;         // a name can never need more (see ReadDomainName)
constexpr std::uint16_t kFlagResponse = 0x8000;

// The domain as wire labels (without the final zero byte). A final "." adds nothing and the
// empty domain is the root.
std::vector<std::uint8_t> EncodeDomainLabels(const std::string& domain) {
    std::string_view rest = domain;
    if (!rest.empty() && rest.back() == '.') {
        rest.remove_suffix(1);
    }
    std::vector<std::uint8_t> labels;
    while (!rest.empty()) {
        const std::size_t dot = rest.find('.');
        const std::string_view label = rest.substr(0, dot);
        if (label.empty()) {
            throw EDnsQueryException("Invalid domain name: empty label in '" + domain + "'");
        }
        if (label.size() > kMaxLabelLength) {
            throw EDnsQueryException("Invalid domain name: label longer than 63 bytes");
        }
        // Each label follows its length octet: "a.bc" becomes 1, 'a', 2, 'b', 'c'.
        labels.push_back(static_cast<std::uint8_t>(label.size()));
        labels.insert(labels.end(), label.begin(), label.end());
        if (dot == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dot + 1);
        if (rest.empty()) {  // "a..": the dot before the final one closed an empty label
            throw EDnsQueryException("Invalid domain name: empty label in '" + domain + "'");
        }
    }
    // The extra 1 is the zero byte AppendQuestion adds, so at most 254 bytes of labels pass.
    if (labels.size() + 1 > kMaxNameLength) {
        throw EDnsQueryException("Invalid domain name: longer than 255 bytes");
    }
    return labels;
}

[[noreturn]] void Malformed(const char* what) {
    throw EMalformedDnsReply(what);
}

// Reads the encoded name starting at reader's position into dotted text and leaves the reader
// just behind the name as it is written there (behind the first pointer, if any).
std::string ReadDomainName(ByteReader& reader) {
    std::string name;
    std::size_t wireLength = 0;
    std::size_t position = reader.position();
    std::size_t stretchStart = position;  // where the labels now being read began
    std::optional<std::size_t> resumeAt;
    for (int jumps = 0;;) {
        // Offsets count from the start of the reply, as compression pointers do. The position the
        // caller sees is set by the seek at the end of the name.
        const std::uint8_t length = reader.at(position);
        if ((length & 0xC0) == 0xC0) {
            // RFC 1035 4.1.4: a pointer replaces the rest of the name. It must point before
            // the stretch that led to it, so every jump goes strictly backwards and a chain
            // of pointers always ends.
            const std::size_t target =
                (static_cast<std::size_t>(length & 0x3F) << 8) | reader.at(position + 1);
            // The bytes C0 0C give target 12, just behind the header. A target equal to
            // stretchStart is refused as well, since it would read the same labels again.
            if (target >= stretchStart) {
                Malformed("compression pointer does not point backwards");
            }
            if (++jumps > kMaxPointerJumps) {
                Malformed("too many compression pointers");
            }
            // Only the first pointer decides where the caller goes on: the next field lies behind
            // its two bytes, not behind the labels it leads to.
            if (!resumeAt) {
                resumeAt = position + 2;
            }
            position = stretchStart = target;
            continue;
        }
        if ((length & 0xC0) != 0) {
            // RFC 1035 4.1.4 / RFC 6891: 0x40 and 0x80 prefixes are not plain labels.
            Malformed("reserved label type");
        }
        // RFC 1035 2.3.4: the whole name, length octets included, fits in 255 octets.
        wireLength += 1 + length;
        // The two bytes of a pointer are not counted, only the labels reached through it, so the
        // limit holds for the expanded name.
        if (wireLength > kMaxNameLength) {
            Malformed("name longer than 255 octets");
        }
        // A zero length octet ends the name; when it is the first one read, the name is the root
        // and the text stays empty.
        if (length == 0) {
            reader.seek(resumeAt.value_or(position + 1));
            return name;
        }
        if (!name.empty()) {
            name += '.';
        }
        for (std::size_t k = 1; k <= length; ++k) {
            name += static_cast<char>(reader.at(position + k));
        }
        position += 1 + static_cast<std::size_t>(length);
    }
}

// The six 16-bit words that open a DNS message, in wire order; FillRequestHeader writes the same
// layout.
struct Header {
    std::uint16_t id;
    std::uint16_t flags;
    std::uint16_t questions;
    std::uint16_t answers;
    std::uint16_t authorities;
    std::uint16_t additionals;
};

// Each be16 moves the reader on by two bytes, so the order of these statements is the wire order
// and must stay so.
Header ReadHeader(ByteReader& reader) {
    Header header{};
    header.id = reader.be16();
    header.flags = reader.be16();
    header.questions = reader.be16();
    header.answers = reader.be16();
    header.authorities = reader.be16();
    header.additionals = reader.be16();
    return header;
}

void ReadQuestions(ByteReader& reader, TDnsReply& reply) {
    // Every question is skipped, so the answers are read where they really start.
    for (int q = 0; q < reply.QuestionCount; ++q) {
        std::string name = ReadDomainName(reader);
        const std::uint16_t type = reader.be16();
        const std::uint16_t klass = reader.be16();
        // Only the first question is kept, as a request from StartMXQuery holds just one. The
        // reads above are still needed for the others, to move the reader.
        if (q == 0) {
            reply.QuestionName = std::move(name);
            reply.QuestionType = type;
            reply.QuestionClass = klass;
        }
    }
}

// Stores the data of one answer in the table for its type. AnswerDataIndex links the answer to its
// row there; it stays -1 when the table is full and for types without such a table, LOC included.
void ReadRecordData(ByteReader& data, int type, std::size_t dataLength, TDnsReply& reply,
                    int answer) {
    int& index = reply.AnswerDataIndex[answer];
    index = -1;
    switch (type) {
        case TDnsQuery::kTypeMX:
            if (reply.MXCount < TDnsReply::kMaxMX) {
                // The count goes up before the reads. If one of them throws, DecodeDnsReply
                // discards the whole reply, so no half-filled row gets out.
                index = reply.MXCount++;
                // The preference comes before the name on the wire: data starting 00 0A gives
                // preference 10.
                reply.MXPreference[index] = data.be16();
                reply.MXExchange[index] = ReadDomainName(data);
            }
            break;
        case TDnsQuery::kTypeA:
            if (reply.AddressCount < TDnsReply::kMaxAddresses) {
                index = reply.AddressCount++;
                for (auto& byte : reply.Address[index]) {
                    byte = data.u8();
                }
            }
            break;
        case TDnsQuery::kTypePTR:
            if (reply.HostnameCount < TDnsReply::kMaxHostnames) {
                index = reply.HostnameCount++;
                reply.Hostname[index] = ReadDomainName(data);
            }
            break;
        case TDnsQuery::kTypeLOC:
            // Cleared first, so a LOC record of another size leaves zeros instead of an earlier
            // record's bytes. With several LOC records the last one decides.
            reply.LocationData = {};
            if (dataLength == reply.LocationData.size()) {
                for (auto& byte : reply.LocationData) {
                    byte = data.u8();
                }
            }
            break;
        default:
            break;
    }
}

void ReadAnswers(std::span<const std::uint8_t> datagram, ByteReader& reader, TDnsReply& reply) {
    // Answers beyond the stored 50 are not decoded at all.
    const int stored = std::min(reply.AnswerCount, TDnsReply::kMaxAnswers);
    for (int d = 0; d < stored; ++d) {
        reply.AnswerName[d] = ReadDomainName(reader);
        const int type = reader.be16();
        reply.AnswerRecordType[d] = type;
        reply.AnswerRecordClass[d] = reader.be16();
        // The value is taken as signed, so 0xFFFFFFFF is stored as -1.
        reply.AnswerTimeToLive[d] = static_cast<std::int32_t>(reader.be32());
        const std::size_t dataLength = reader.be16();
        const std::size_t dataStart = reader.position();
        // Must precede datagram.first below, whose count may not exceed the span: a length of 20
        // with 12 bytes left is malformed.
        if (dataLength > reader.remaining()) {
            Malformed("record data longer than the reply");
        }
        // The record's data may refer back into the reply but never beyond its own end.
        ByteReader data(datagram.first(dataStart + dataLength), dataStart);
        ReadRecordData(data, type, dataLength, reply, d);
        // Goes to the declared end however much was read, so skipped types, full tables and
        // surplus bytes do not shift the start of the next record.
        reader.seek(dataStart + dataLength);
    }
}

}  // namespace

// Returns a complete reply or throws EMalformedDnsReply. ShortRead is turned into that same
// exception, so callers have one type to catch. Authority and additional records are counted but
// not decoded.
TDnsReply DecodeDnsReply(std::span<const std::uint8_t> datagram) {
    try {
        ByteReader reader(datagram);
        const Header header = ReadHeader(reader);
        TDnsReply reply;
        reply.Id = header.id;
        // Flags 0x8583, for example, give code 3, opcode 0, authoritative, not truncated and
        // recursion available.
        reply.Code = header.flags & 0x000F;
        reply.Opcode = (header.flags >> 11) & 0x000F;
        reply.Authoritative = (header.flags & 0x0400) != 0;
        reply.Truncated = (header.flags & 0x0200) != 0;
        reply.RecursionAvailable = (header.flags & 0x0080) != 0;
        reply.QuestionCount = header.questions;
        reply.AnswerCount = header.answers;
        reply.AuthorityCount = header.authorities;
        reply.AdditionalCount = header.additionals;
        ReadQuestions(reader, reply);
        ReadAnswers(datagram, reader, reply);
        return reply;
    } catch (const ByteReader::ShortRead&) {
        Malformed("reply ends inside a field");
    }
}

// Both timers fire once per start. ArmRetransmission starts the first anew for each wait, while
// the second spans the whole query.
TDnsQuery::TDnsQuery(QObject* parent) : QObject(parent), socket_(std::make_unique<TUdpSocket>()) {
    retransmitTimer_.setSingleShot(true);
    giveUpTimer_.setSingleShot(true);
    connect(&retransmitTimer_, &QTimer::timeout, this, [this] { Retransmit(); });
    connect(&giveUpTimer_, &QTimer::timeout, this, [this] { Complete(kErrorTimedOut); });
}

TDnsQuery::~TDnsQuery() = default;

// Abandons a query still in progress without reporting it, and returns the new query's id. If
// sending throws, waiting_ is false and both timers are stopped, so no completion follows.
int TDnsQuery::StartMXQuery(const std::string& Domain) {
    EncodeDomainLabels(Domain);  // refuse an unaskable domain before anything changes

    retransmitTimer_.stop();
    giveUpTimer_.stop();
    waiting_ = false;
    // Detached before Abort, so an event raised while the socket closes finds no handler.
    socket_->OnDataAvailable = nullptr;
    socket_->Abort();

    // The new id makes a late reply to the previous query fail the id test in HandleReplyDatagram.
    ++requestId_;
    FillRequestHeader(0, true, 1, 0, 0, 0);
    // For "a.bc" the question takes 5 label bytes, the zero byte and 4 bytes of type and class, so
    // the request is 12 + 10 = 22 bytes long.
    requestLength_ = static_cast<int>(kHeaderSize) + AppendQuestion(Domain);
    SendQueryDatagram();

    waiting_ = true;
    retransmissionsSent_ = 0;
    ArmRetransmission();
    // Started once per query and not again by Retransmit, so it limits the total wait.
    giveUpTimer_.start(RetryTimes.GiveUp);
    return requestId_;
}

void TDnsQuery::FillRequestHeader(std::uint16_t opcode, bool recursionDesired,
                                  std::uint16_t questionCount, std::uint16_t answerCount,
                                  std::uint16_t authorityCount, std::uint16_t additionalCount) {
    // The opcode starts at bit 11 and recursion desired is bit 8: opcode 0 with recursion gives
    // 0x0100.
    const std::uint16_t flags =
        static_cast<std::uint16_t>((opcode << 11) + ((recursionDesired ? 1 : 0) << 8));
    const std::array<std::uint16_t, 6> words{requestId_,  flags,          questionCount,
                                             answerCount, authorityCount, additionalCount};
    // High byte first, as the wire format demands, whatever the byte order of the host.
    for (std::size_t i = 0; i < words.size(); ++i) {
        requestBuffer_[2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
        requestBuffer_[2 * i + 1] = static_cast<std::uint8_t>(words[i] & 0xFF);
    }
}

int TDnsQuery::AppendQuestion(const std::string& domain, std::uint16_t questionType,
                              std::uint16_t questionClass) {
    // At most 255 name bytes + 4, so the question always fits behind the header.
    std::vector<std::uint8_t> question = EncodeDomainLabels(domain);
    question.push_back(0);
    for (const std::uint16_t word : {questionType, questionClass}) {
        question.push_back(static_cast<std::uint8_t>(word >> 8));
        question.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    std::copy(question.begin(), question.end(), requestBuffer_.begin() + kHeaderSize);
    return static_cast<int>(question.size());
}

void TDnsQuery::SendQueryDatagram() {
    // Stays -1 until a reply is accepted; reply_ itself keeps the previous query's values until
    // then.
    replyLength_ = -1;
    socket_->OnDataAvailable = nullptr;
    socket_->Abort();
    socket_->OnDataAvailable = [this](TUdpSocket& sender, std::uint16_t errCode) {
        HandleReplyDatagram(sender, errCode);
    };
    socket_->Proto = "udp";
    socket_->Port = Port;
    socket_->Addr = Addr;
    try {
        socket_->Connect();
        socket_->Send(RequestBuffer());
    } catch (...) {
        // Leaves no handler on the socket of a query that never started, then passes the error on
        // to the caller of StartMXQuery.
        socket_->OnDataAvailable = nullptr;
        socket_->Abort();
        throw;
    }
}

// The number of retransmissions already sent selects the next wait. With three entries there are
// at most three retransmissions; after that only the give-up timer runs.
void TDnsQuery::ArmRetransmission() {
    if (retransmissionsSent_ < RetryTimes.Retransmit.size()) {
        retransmitTimer_.start(RetryTimes.Retransmit[retransmissionsSent_]);
    }
}

void TDnsQuery::Retransmit() {
    if (!waiting_) {
        return;
    }
    ++retransmissionsSent_;
    try {
        // Sends the same bytes with the same id on the same socket, so a reply to any of the
        // transmissions is accepted.
        socket_->Send(RequestBuffer());
    } catch (const ESocketException&) {
        // A lost retransmission is like a lost datagram: the give-up timer still ends it.
    }
    // If the query ended during Send, no further wait may be armed for it.
    if (waiting_) {
        ArmRetransmission();
    }
}

// The tolerant comparison lets an IPv4 address match its IPv4-mapped IPv6 form, which a dual-stack
// socket may report.
bool TDnsQuery::FromServer(const QHostAddress& address, std::uint16_t port) const {
    return port == socket_->PeerPort() &&
           address.isEqual(socket_->PeerAddress(), QHostAddress::TolerantConversion);
}

void TDnsQuery::HandleReplyDatagram(TUdpSocket& Sender, std::uint16_t ErrCode) {
    QHostAddress from;
    std::uint16_t fromPort = 0;
    // Received before any test, so that a datagram to be ignored does not stay queued in the
    // socket.
    const int count = Sender.Receive(replyBuffer_, &from, &fromPort);
    if (!waiting_) {
        return;
    }
    if (ErrCode != 0) {
        Complete(ErrCode);
        return;
    }
    // The comparison is signed, so a negative count is dropped too; the cast below would make a
    // huge length of it.
    if (count < static_cast<int>(kHeaderSize)) {
        return;
    }
    const std::span<const std::uint8_t> datagram =
        std::span(replyBuffer_).first(static_cast<std::size_t>(count));
    ByteReader header(datagram);
    const std::uint16_t id = header.be16();
    const std::uint16_t flags = header.be16();
    // A datagram that is no response, carries another id or comes from another sender is ignored
    // with the timers still running, so the query goes on waiting for its own reply.
    if ((flags & kFlagResponse) == 0 || id != requestId_ || !FromServer(from, fromPort)) {
        return;
    }
    try {
        // Assigned only after decoding succeeds, so a malformed reply leaves the previous reply_
        // untouched.
        reply_ = DecodeDnsReply(datagram);
    } catch (const EMalformedDnsReply&) {
        Complete(kErrorMalformedReply);
        return;
    }
    replyLength_ = count;
    // Error 0 means that a reply was decoded, not that the server found the name: a reply with
    // code 3 ends here as well, and the owner must look at the code.
    Complete(0);
}

void TDnsQuery::Complete(std::uint16_t error) {
    // One completion per query: duplicates caused by retransmission and late datagrams of a
    // finished query are never reported.
    retransmitTimer_.stop();
    giveUpTimer_.stop();
    waiting_ = false;
    lastError_ = error;
    socket_->OnDataAvailable = nullptr;
    socket_->Abort();
    // Must stay last: the owner may start the next query from its handler, and any cleanup after
    // the call would hit that new query's timers and socket.
    FireRequestDone(error);
}

void TDnsQuery::FireRequestDone(std::uint16_t Error) {
    if (OnRequestDone) {
        OnRequestDone(*this, Error);
    }
}

namespace {
// An index outside the table gives 0 or empty text, so an AnswerDataIndex of -1 can be passed
// straight to MXPreference or MXExchange. The limit is the table's size, not the number of rows
// the reply filled.
template <typename Array>
auto ValueAt(const Array& values, int i) -> typename Array::value_type {
    if (i < 0 || static_cast<std::size_t>(i) >= values.size()) {
        return {};
    }
    return values[static_cast<std::size_t>(i)];
}
}  // namespace

std::string TDnsQuery::AnswerName(int i) const {
    return ValueAt(reply_.AnswerName, i);
}
int TDnsQuery::AnswerRecordType(int i) const {
    return ValueAt(reply_.AnswerRecordType, i);
}
int TDnsQuery::AnswerRecordClass(int i) const {
    return ValueAt(reply_.AnswerRecordClass, i);
}
int TDnsQuery::AnswerTimeToLive(int i) const {
    return ValueAt(reply_.AnswerTimeToLive, i);
}
// Gives -1 for an answer without a stored row, but 0 for an i outside the table, which looks like
// a row number; check i against the number of stored answers first.
int TDnsQuery::AnswerDataIndex(int i) const {
    return ValueAt(reply_.AnswerDataIndex, i);
}
int TDnsQuery::MXPreference(int i) const {
    return ValueAt(reply_.MXPreference, i);
}
std::string TDnsQuery::MXExchange(int i) const {
    return ValueAt(reply_.MXExchange, i);
}
TDnsQuery::TAddress TDnsQuery::Address(int i) const {
    return ValueAt(reply_.Address, i);
}
std::string TDnsQuery::Hostname(int i) const {
    return ValueAt(reply_.Hostname, i);
}

// Copies only the MXCount filled rows, lowest preference first. The sort is stable: preferences
// 20, 10, 10 come out as 10, 10, 20, with the two tens in the order of the reply.
std::vector<TDnsQuery::TMXAnswer> TDnsQuery::MXAnswersByPreference() const {
    std::vector<TMXAnswer> answers;
    for (int i = 0; i < reply_.MXCount; ++i) {
        answers.push_back({reply_.MXPreference[i], reply_.MXExchange[i]});
    }
    std::stable_sort(answers.begin(), answers.end(),
                     [](const auto& a, const auto& b) { return a.Preference < b.Preference; });
    return answers;
}
