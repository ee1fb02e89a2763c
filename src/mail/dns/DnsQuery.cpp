/*
 * Asks a DNS server for the mail exchangers of a domain. The query is built in a buffer, sent over
 * UDP, repeated on a schedule, and asked again over TCP when the reply is truncated. The flags
 * waiting_ and overTcp_ decide what a timer or socket event may still do, so late events have no
 * effect. Once a query is under way, a usable or malformed reply, a reported error and the timeout
 * all end in Complete, which detaches the sockets before it calls OnRequestDone. A decoded reply
 * is then read through the indexed accessors.
 */
#include "mail/dns/DnsQuery.h"

#include "platform/ByteReader.h"

#include <QRandomGenerator>
#include <algorithm>
#include <optional>

namespace {

constexpr std::size_t kHeaderSize = dnswire::kHeaderSize;
constexpr std::size_t kMaxLabelLength = 63;      // RFC 1035 2.3.4
constexpr std::size_t kMaxNameLength = 255;      // RFC 1035 2.3.4, octets on the wire
constexpr std::size_t kMaxDatagramSize = 65535;  // whatever a server sends is read whole

// High byte first, the order DNS uses on the wire: 258 becomes 1, 2.
void AppendBe16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

std::uint16_t RandomQueryId() {
    // RFC 5452 9.2: an identifier an off-path sender cannot predict.
    return static_cast<std::uint16_t>(QRandomGenerator::system()->generate() & 0xFFFF);
}

// The domain as wire labels (without the final zero byte). A final "." adds nothing and the
// empty domain is the root.
std::vector<std::uint8_t> EncodeDomainLabels(const std::string& domain) {
    // "mx.org." becomes 2 m x 3 o r g, seven bytes. A lone "." leaves nothing and stands for the
    // root, while ".." is refused as an empty label.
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
        // The limit of 63 also keeps the two top bits clear, which in DNS would mark a compression
        // pointer.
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
    // The added one is the closing zero byte that AppendQuestion writes, so the labels alone may
    // take 254 bytes.
    if (labels.size() + 1 > kMaxNameLength) {
        throw EDnsQueryException("Invalid domain name: longer than 255 bytes");
    }
    return labels;
}

}  // namespace

TDnsQuery::TDnsQuery(QObject* parent)
    : QObject(parent),
      socket_(std::make_unique<TUdpSocket>()),
      tcp_(std::make_unique<TWSocket>()),
      datagramBuffer_(kMaxDatagramSize) {
    // The system timers are the default, so both timers exist before the first query; a later
    // UseTimers replaces them.
    UseTimers(SystemTimers());
    // Wired once: each handler looks at the query's state, so a handler never has to be
    // replaced from inside its own call.
    tcp_->OnSessionConnected = [this](TWSocket*, std::uint16_t error) {
        HandleTcpConnected(error);
    };
    tcp_->OnDataAvailable = [this](TWSocket*, std::uint16_t) { HandleTcpData(); };
    tcp_->OnSessionClosed = [this](TWSocket*, std::uint16_t error) { HandleTcpClosed(error); };
}

TDnsQuery::~TDnsQuery() {
    // Cleared first, so that an event raised by the aborts cannot complete the query from inside
    // the destructor.
    waiting_ = false;
    DetachSockets();
}

int TDnsQuery::StartMXQuery(const std::string& Domain) {
    EncodeDomainLabels(Domain);  // refuse an unaskable domain before anything changes

    // A query still running is dropped here without a completion; its listener hears only of the
    // new one.
    retransmitTimer_->Stop();
    giveUpTimer_->Stop();
    waiting_ = false;
    DetachSockets();

    requestId_ = RandomQueryId();
    // One question and one additional record, the EDNS option appended below. These counts must
    // match what is written after the header.
    FillRequestHeader(0, true, 1, 0, 0, 1);
    questionLength_ = static_cast<std::size_t>(AppendQuestion(Domain));
    // For "mx.org" the question takes 7 bytes of labels, 1 zero byte and 4 for type and class.
    // With the 12 of the header that makes 24, and the 11 bytes of the option bring the request to
    // 35.
    requestLength_ = static_cast<int>(kHeaderSize + questionLength_);
    requestLength_ += AppendEdnsOption(static_cast<std::size_t>(requestLength_));
    // Sent before waiting_ is set and the timers start: if it throws, the caller gets the
    // exception and no query is left pending.
    SendQueryDatagram();

    waiting_ = true;
    retransmissionsSent_ = 0;
    ArmRetransmission();
    // Runs over the whole query, a change to TCP included, and is not restarted by
    // retransmissions.
    giveUpTimer_->Start(RetryTimes.GiveUp);
    return requestId_;
}

void TDnsQuery::FillRequestHeader(std::uint16_t opcode, bool recursionDesired,
                                  std::uint16_t questionCount, std::uint16_t answerCount,
                                  std::uint16_t authorityCount, std::uint16_t additionalCount) {
    // The opcode starts at bit 11 and the recursion flag is bit 8, so a standard recursive query
    // gives 0x0100.
    const std::uint16_t flags =
        static_cast<std::uint16_t>((opcode << 11) + ((recursionDesired ? 1 : 0) << 8));
    const std::array<std::uint16_t, 6> words{requestId_,  flags,          questionCount,
                                             answerCount, authorityCount, additionalCount};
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
    AppendBe16(question, questionType);
    AppendBe16(question, questionClass);
    std::copy(question.begin(), question.end(), requestBuffer_.begin() + kHeaderSize);
    return static_cast<int>(question.size());
}

// The offset must be the end of the question, since the record directly follows it. The return
// value is the length to add to the request.
int TDnsQuery::AppendEdnsOption(std::size_t offset) {
    // RFC 6891 6.1.2: root owner, type OPT, the payload size in the class field, extended
    // RCODE, version and flags (all 0) in the TTL, no options.
    std::vector<std::uint8_t> record{0};
    AppendBe16(record, kTypeOPT);
    AppendBe16(record, kUdpPayloadSize);
    AppendBe16(record, 0);
    AppendBe16(record, 0);
    AppendBe16(record, 0);
    std::copy(record.begin(), record.end(),
              requestBuffer_.begin() + static_cast<std::ptrdiff_t>(offset));
    return static_cast<int>(record.size());
}

// The question as it was sent, against which IsReplyTo compares a reply.
std::span<const std::uint8_t> TDnsQuery::Question() const {
    return RequestBuffer().subspan(kHeaderSize, questionLength_);
}

void TDnsQuery::DetachSockets() {
    // The UDP handler is taken off before the abort, so closing reports nothing. The TCP handlers
    // stay wired, which is why overTcp_ has to silence them.
    socket_->OnDataAvailable = nullptr;
    socket_->Abort();
    overTcp_ = false;  // first, so the close the abort reports ends nothing
    tcp_->Abort();
    tcpFramer_.Clear();
}

void TDnsQuery::SendQueryDatagram() {
    // Stays at -1 until AcceptReply has stored a decoded reply.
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
        // Leaves the socket closed and without a handler, then lets StartMXQuery's caller see the
        // failure.
        socket_->OnDataAvailable = nullptr;
        socket_->Abort();
        throw;
    }
}

void TDnsQuery::ArmRetransmission() {
    // After the last planned wait nothing is armed any more, and only the give-up timer is left to
    // end a silent query.
    if (retransmissionsSent_ < RetryTimes.Retransmit.size()) {
        retransmitTimer_->Start(RetryTimes.Retransmit[retransmissionsSent_]);
    }
}

void TDnsQuery::Retransmit() {
    if (!waiting_ || overTcp_) {
        return;
    }
    // Counted before the send, so a failing send still moves the schedule on to its next wait.
    ++retransmissionsSent_;
    try {
        socket_->Send(RequestBuffer());
    } catch (const ESocketException&) {
        // A lost retransmission is like a lost datagram: the give-up timer still ends it.
    }
    // Asked again because a query that completed during the send must not get a running timer
    // back.
    if (waiting_) {
        ArmRetransmission();
    }
}

bool TDnsQuery::FromServer(const QHostAddress& address, std::uint16_t port) const {
    // The tolerant comparison lets an IPv4 address match the same address reported in its
    // IPv6-mapped form.
    return port == socket_->PeerPort() &&
           address.isEqual(socket_->PeerAddress(), QHostAddress::TolerantConversion);
}

void TDnsQuery::HandleReplyDatagram(TUdpSocket& Sender, std::uint16_t ErrCode) {
    QHostAddress from;
    std::uint16_t fromPort = 0;
    // Received before any check, so that a datagram nobody wants is still taken off the socket.
    const int count = Sender.Receive(datagramBuffer_, &from, &fromPort);
    if (!waiting_ || overTcp_) {
        return;
    }
    if (ErrCode != 0) {
        Complete(ErrCode);
        return;
    }
    // Compared as int, so that a negative count also ends here instead of becoming a huge size.
    if (count < static_cast<int>(kHeaderSize)) {
        return;
    }
    const std::span<const std::uint8_t> datagram =
        std::span(datagramBuffer_).first(static_cast<std::size_t>(count));
    // A stray datagram is passed over and the query goes on waiting; ending it with an error would
    // let an unrelated packet cancel the lookup.
    if (!FromServer(from, fromPort) || !IsReplyTo(datagram, requestId_, Question())) {
        return;
    }
    if (!AcceptReply(datagram)) {
        AskOverTcp();
    }
}

// Returns false only for a truncated reply, with nothing stored and the query still open. True
// means that the query is complete, even when the reply was malformed.
bool TDnsQuery::AcceptReply(std::span<const std::uint8_t> message) {
    TDnsReply decoded;
    try {
        decoded = DecodeDnsReply(message);
    } catch (const EMalformedDnsReply&) {
        Complete(kErrorMalformedReply);
        return true;
    }
    if (decoded.Truncated) {
        return false;
    }
    // Stored before Complete, because the listener called from there reads the reply through the
    // accessors.
    reply_ = std::move(decoded);
    replyLength_ = static_cast<int>(message.size());
    Complete(0);
    return true;
}

void TDnsQuery::AskOverTcp() {
    // The UDP exchange is over: later datagrams (duplicates of the truncated reply, answers to
    // retransmissions) are not waited for. The give-up timer keeps running.
    retransmitTimer_->Stop();
    socket_->OnDataAvailable = nullptr;
    socket_->Abort();
    // Set before Connect, since the TCP handlers ignore their events while it is false.
    overTcp_ = true;
    tcpFramer_.Clear();
    tcp_->Addr = Addr;
    tcp_->Port = Port;
    tcp_->Proto = "tcp";
    try {
        tcp_->Connect();
    } catch (const ESocketException& error) {
        // An exception without a code gets a substitute: 0 would make Failure report success.
        Complete(error.ErrorCode() != 0 ? static_cast<std::uint16_t>(error.ErrorCode())
                                        : sockerr::kAddressNotAvailable);
    }
}

void TDnsQuery::HandleTcpConnected(std::uint16_t error) {
    if (!waiting_ || !overTcp_) {
        return;
    }
    if (error != 0) {
        Complete(error);
        return;
    }
    std::string framed;
    // DNS over TCP puts the message length in two bytes in front, high byte first: a request of 35
    // bytes starts with 0, 35.
    framed += static_cast<char>(requestLength_ >> 8);
    framed += static_cast<char>(requestLength_ & 0xFF);
    const std::span<const std::uint8_t> request = RequestBuffer();
    framed.append(request.begin(), request.end());
    tcp_->SendStr(framed);
}

void TDnsQuery::HandleTcpData() {
    if (!waiting_ || !overTcp_) {
        return;
    }
    std::array<std::uint8_t, 4096> chunk{};
    // Reads until nothing is left before looking for messages, as one may arrive in several
    // pieces.
    for (;;) {
        const int count =
            tcp_->Receive(reinterpret_cast<char*>(chunk.data()), static_cast<int>(chunk.size()));
        if (count <= 0) {
            break;
        }
        tcpFramer_.Append(std::span(chunk).first(static_cast<std::size_t>(count)));
    }
    // Both flags are tested on each round because AcceptReply may have completed the query.
    while (waiting_ && overTcp_) {
        const std::optional<std::vector<std::uint8_t>> message = tcpFramer_.TakeMessage();
        // No whole message yet: the framer keeps the bytes until more data arrives.
        if (!message) {
            return;
        }
        if (message->size() < kHeaderSize || !IsReplyTo(*message, requestId_, Question())) {
            continue;
        }
        if (!AcceptReply(*message)) {
            // Over TCP nothing limits the size: a truncated reply there is broken.
            Complete(kErrorMalformedReply);
        }
    }
}

void TDnsQuery::HandleTcpClosed(std::uint16_t error) {
    if (waiting_ && overTcp_) {
        // Even an orderly close is a failure while the reply is outstanding, so code 0 is replaced
        // by one that Failure reports.
        Complete(error != 0 ? error : sockerr::kConnectionReset);
    }
}

void TDnsQuery::Complete(std::uint16_t error) {
    // One completion per query: duplicates caused by retransmission and late datagrams of a
    // finished query are never reported.
    retransmitTimer_->Stop();
    giveUpTimer_->Stop();
    // Cleared before the sockets are detached, so that events caused by the aborts cannot complete
    // the query again.
    waiting_ = false;
    lastError_ = error;
    DetachSockets();
    // Comes last because the listener may start the next query at once, and its state must not be
    // touched afterwards.
    FireRequestDone(error);
}

void TDnsQuery::UseTimers(TimerSource& timers) {
    // Replaces both timers, and a wait already running in the old ones is not carried over, so
    // this belongs between queries.
    retransmitTimer_ = timers.MakeTimer([this] { Retransmit(); });
    giveUpTimer_ = timers.MakeTimer([this] { Complete(kErrorTimedOut); });
}

MailError TDnsQuery::Failure() const {
    if (lastError_ == 0) {
        return {};
    }
    return {ErrorKind::Dns, lastError_, SocketErrorDesc(lastError_)};
}

// The argument is not used: the listener gets what Failure builds from lastError_, which Complete
// has to set first.
void TDnsQuery::FireRequestDone(std::uint16_t) {
    if (OnRequestDone) {
        OnRequestDone(*this, Failure());
    }
}

namespace {
template <typename Array>
auto ValueAt(const Array& values, int i) -> typename Array::value_type {
    // An index outside the container gives an empty value, such as 0 or an empty string. The bound
    // is the container's size, not the number of records in the reply.
    if (i < 0 || static_cast<std::size_t>(i) >= values.size()) {
        return {};
    }
    return values[static_cast<std::size_t>(i)];
}
}  // namespace

// This and the accessors below read the last accepted reply. A query that fails or is still
// running leaves that reply in place.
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

std::vector<TDnsQuery::TMXAnswer> TDnsQuery::MXAnswersByPreference() const {
    std::vector<TMXAnswer> answers;
    for (int i = 0; i < reply_.MXCount; ++i) {
        answers.push_back({reply_.MXPreference[i], reply_.MXExchange[i]});
    }
    // The lowest preference comes first, and the stable sort keeps equal ones in the order of the
    // reply: 10 b, 5 a, 10 c becomes a, b, c.
    std::stable_sort(answers.begin(), answers.end(),
                     [](const auto& a, const auto& b) { return a.Preference < b.Preference; });
    return answers;
}
