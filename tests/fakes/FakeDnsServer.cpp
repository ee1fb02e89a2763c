/*
 * Plays a scripted DNS server for tests on loopback, over UDP and TCP. Incoming bytes become a
 * Query through ParseQuestion, the query is stored in queries_, and the script then returns the
 * raw messages to send back. UDP and TCP share that path and differ only in framing and in how an
 * empty script result is treated. ReplyBuilder and its helpers write the wire format by hand, so
 * tests can also craft replies whose counts or records do not match the query.
 */
#include "fakes/FakeDnsServer.h"

#include <QNetworkDatagram>
#include <QTcpSocket>
#include <stdexcept>

namespace fakedns {

namespace {
// DNS integers are big-endian, so the high byte goes first: 300 (0x012C) becomes 01 2C.
void AppendBe16(QByteArray& bytes, std::uint16_t value) {
    bytes.append(static_cast<char>(value >> 8));
    bytes.append(static_cast<char>(value & 0xFF));
}
void AppendBe32(QByteArray& bytes, std::uint32_t value) {
    AppendBe16(bytes, static_cast<std::uint16_t>(value >> 16));
    AppendBe16(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
}
}  // namespace

// Turns each dotted part into a length byte and its characters: "mx.test" becomes 2, m, x, 4, t,
// e, s, t, 0. A trailing dot changes nothing, because the loop ends once start reaches the end of
// the string. Label lengths are not checked, so the caller must keep each within the 63 bytes DNS
// allows.
QByteArray EncodeName(const std::string& dotted) {
    QByteArray wire;
    std::size_t start = 0;
    while (start < dotted.size()) {
        std::size_t dot = dotted.find('.', start);
        if (dot == std::string::npos) {
            dot = dotted.size();
        }
        wire.append(static_cast<char>(dot - start));
        wire.append(dotted.data() + start, static_cast<qsizetype>(dot - start));
        start = dot + 1;
    }
    wire.append('\0');
    return wire;
}

// The two top bits mark a pointer and leave 14 for the offset, which must therefore stay at or
// below 0x3FFF. Offset 12, the first byte after the header, gives C0 0C.
QByteArray Pointer(std::uint16_t offset) {
    QByteArray wire;
    AppendBe16(wire, static_cast<std::uint16_t>(0xC000 | offset));
    return wire;
}

ReplyBuilder::ReplyBuilder(std::uint16_t id, std::uint16_t flags) : id_(id), flags_(flags) {}

ReplyBuilder& ReplyBuilder::Rcode(int rcode) {
    // Only the low four bits change, so the other flags survive: 0x8180 with rcode 3 becomes
    // 0x8183.
    flags_ = static_cast<std::uint16_t>((flags_ & 0xFFF0) | (rcode & 0x0F));
    return *this;
}

// Parts land in body_ in the order of the calls, and a DNS message holds its questions before its
// records, so call this before adding records.
ReplyBuilder& ReplyBuilder::Question(const std::string& name, std::uint16_t type,
                                     std::uint16_t klass) {
    body_.append(EncodeName(name));
    AppendBe16(body_, type);
    AppendBe16(body_, klass);
    ++questions_;
    return *this;
}

// Every record helper ends here. The length field is taken from data, so callers pass only the
// record's content, and the record is counted as an answer.
ReplyBuilder& ReplyBuilder::Record(const QByteArray& ownerWire, std::uint16_t type,
                                   const QByteArray& data, std::uint32_t ttl, std::uint16_t klass) {
    body_.append(ownerWire);
    AppendBe16(body_, type);
    AppendBe16(body_, klass);
    AppendBe32(body_, ttl);
    AppendBe16(body_, static_cast<std::uint16_t>(data.size()));
    body_.append(data);
    ++answers_;
    return *this;
}

ReplyBuilder& ReplyBuilder::Mx(const std::string& owner, std::uint16_t preference,
                               const std::string& exchange, std::uint32_t ttl) {
    // MX data is the preference followed by the exchange name, written out without compression.
    // Preference 10 and "mx.test" give 2 + 9 = 11 bytes.
    QByteArray data;
    AppendBe16(data, preference);
    data.append(EncodeName(exchange));
    return Record(EncodeName(owner), 15, data, ttl);
}

ReplyBuilder& ReplyBuilder::A(const std::string& owner, std::array<std::uint8_t, 4> address) {
    return Record(EncodeName(owner), 1,
                  QByteArray(reinterpret_cast<const char*>(address.data()), 4));
}

ReplyBuilder& ReplyBuilder::Ptr(const std::string& owner, const std::string& target) {
    return Record(EncodeName(owner), 12, EncodeName(target));
}

// Replaces all four header counts at once, though a negative value keeps the real count for its
// place. The body is untouched: Counts(1, 5) after one record announces five answers and carries
// one.
ReplyBuilder& ReplyBuilder::Counts(int questions, int answers, int authorities, int additionals) {
    announced_ = {questions, answers, authorities, additionals};
    return *this;
}

QByteArray ReplyBuilder::Build() const {
    QByteArray datagram;
    AppendBe16(datagram, id_);
    AppendBe16(datagram, flags_);
    // Nothing here adds authority or additional records, so their real counts are always zero.
    const std::array<int, 4> actual{questions_, answers_, 0, 0};
    for (std::size_t i = 0; i < actual.size(); ++i) {
        AppendBe16(datagram,
                   static_cast<std::uint16_t>(announced_[i] >= 0 ? announced_[i] : actual[i]));
    }
    datagram.append(body_);
    return datagram;
}

}  // namespace fakedns

FakeDnsServer::FakeDnsServer() {
    // The TCP listener takes the port number the system gave the UDP socket; another program
    // may hold that number for TCP, so a few ports are tried.
    for (int attempt = 0; attempt < 20 && !tcpServer_.isListening(); ++attempt) {
        // A socket that is still bound cannot be bound again, so the port from a failed attempt is
        // released before the system is asked for a new one.
        socket_.close();
        if (socket_.bind(QHostAddress::LocalHost, 0)) {
            tcpServer_.listen(QHostAddress::LocalHost, socket_.localPort());
        }
    }
    // otherSocket_ gets a port of its own, which lets SendFromOtherPort send from a source the
    // client did not ask.
    if (!tcpServer_.isListening() || !otherSocket_.bind(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("fake DNS server cannot bind a loopback port");
    }
    connect(&socket_, &QUdpSocket::readyRead, this, &FakeDnsServer::HandleReadyRead);
    connect(&tcpServer_, &QTcpServer::newConnection, this, &FakeDnsServer::HandleTcpConnection);
}

void FakeDnsServer::SendTo(const Query& query, const QByteArray& datagram) {
    socket_.writeDatagram(datagram, query.from, query.fromPort);
}

void FakeDnsServer::SendFromOtherPort(const Query& query, const QByteArray& datagram) {
    otherSocket_.writeDatagram(datagram, query.from, query.fromPort);
}

void FakeDnsServer::SendFromOtherAddress(const Query& query, const QByteArray& datagram) {
    if (otherAddressSocket_.state() != QAbstractSocket::BoundState &&
        !otherAddressSocket_.bind(QHostAddress("127.0.0.2"), Port())) {
        throw std::runtime_error("fake DNS server cannot bind 127.0.0.2");
    }
    otherAddressSocket_.writeDatagram(datagram, query.from, query.fromPort);
}

namespace {
// Queries are written by the code under test, so only plain labels are expected.
void ParseQuestion(FakeDnsServer::Query& query) {
    const QByteArray& bytes = query.datagram;
    // A datagram shorter than the 12-byte header leaves id and type at 0 and the name empty, but
    // the caller still records it and passes it to the script.
    if (bytes.size() < 12) {
        return;
    }
    // The cast stops bytes of 0x80 and above from turning negative where char is signed, which
    // would spoil the shifts and lengths below.
    const auto byteAt = [&](qsizetype i) { return static_cast<std::uint8_t>(bytes[i]); };
    query.id = static_cast<std::uint16_t>((byteAt(0) << 8) | byteAt(1));
    qsizetype pos = 12;
    // For "a.b" the labels start at 12 and 14 and the closing zero is at 16, so the type is read
    // from 17 and 18. Letter case is kept as received, so Echo returns the name exactly as it was
    // asked.
    while (pos < bytes.size() && byteAt(pos) != 0) {
        const int length = byteAt(pos);
        if (!query.name.empty()) {
            query.name += '.';
        }
        query.name += bytes.mid(pos + 1, length).toStdString();
        pos += 1 + length;
    }
    if (pos + 3 < bytes.size()) {
        query.type = static_cast<std::uint16_t>((byteAt(pos + 1) << 8) | byteAt(pos + 2));
    }
}
}  // namespace

void FakeDnsServer::HandleReadyRead() {
    // One signal can stand for several datagrams, so the queue is emptied each time.
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram received = socket_.receiveDatagram();
        Query query;
        query.datagram = received.data();
        query.from = received.senderAddress();
        query.fromPort = static_cast<std::uint16_t>(received.senderPort());
        ParseQuestion(query);
        // Stored before the script runs, so a script that looks at Queries() finds the current
        // query last. Datagrams the script sends itself leave before the ones it returns.
        queries_.push_back(query);
        for (const QByteArray& reply : script_(query)) {
            SendTo(query, reply);
        }
    }
}

void FakeDnsServer::HandleTcpConnection() {
    while (QTcpSocket* accepted = tcpServer_.nextPendingConnection()) {
        // The accepted socket starts as a child of tcpServer_; clearing the parent leaves the
        // unique_ptr in connections_ as its only owner.
        accepted->setParent(nullptr);
        connections_.emplace_back(accepted);
        // Each connection has its own buffer for partial messages, kept alive by the lambda that
        // captures it.
        auto pending = std::make_shared<QByteArray>();
        connect(accepted, &QTcpSocket::readyRead, this,
                [this, accepted, pending] { HandleTcpData(accepted, *pending); });
    }
}

void FakeDnsServer::HandleTcpData(QTcpSocket* connection, QByteArray& pending) {
    pending.append(connection->readAll());
    // TCP may split or join messages, so bytes are gathered until a whole one is present. A prefix
    // of 01 2C announces 300 bytes, and nothing is parsed before 302 are buffered. The loop then
    // goes on with any further query already received.
    while (pending.size() >= 2) {
        const int length =
            (static_cast<std::uint8_t>(pending[0]) << 8) | static_cast<std::uint8_t>(pending[1]);
        if (pending.size() < 2 + length) {
            return;
        }
        Query query;
        query.datagram = pending.mid(2, length);
        pending.remove(0, 2 + length);
        query.from = connection->peerAddress();
        query.fromPort = connection->peerPort();
        query.overTcp = true;
        ParseQuestion(query);
        queries_.push_back(query);
        // The TCP script wins if one is set; otherwise both transports share script_.
        const std::vector<QByteArray> replies = (tcpScript_ ? tcpScript_ : script_)(query);
        if (replies.empty()) {
            connection->disconnectFromHost();
            return;
        }
        for (const QByteArray& reply : replies) {
            const char prefix[] = {static_cast<char>(reply.size() >> 8),
                                   static_cast<char>(reply.size() & 0xFF)};
            connection->write(prefix, 2);
            connection->write(reply);
        }
    }
}

namespace {
fakedns::ReplyBuilder Echo(const FakeDnsServer::Query& query) {
    // Copying the id and the question lets a resolver match the reply to its query.
    fakedns::ReplyBuilder builder(query.id);
    builder.Question(query.name, query.type);
    return builder;
}
}  // namespace

// An empty list gives the same bytes as NoDataReply.
QByteArray FakeDnsServer::MxReply(const Query& query, const MxList& exchangers) {
    fakedns::ReplyBuilder builder = Echo(query);
    for (const auto& [preference, exchange] : exchangers) {
        builder.Mx(query.name, preference, exchange);
    }
    return builder.Build();
}

QByteArray FakeDnsServer::NullMxReply(const Query& query) {
    return MxReply(query, {{0, ""}});
}

// Differs from NoDataReply only in the rcode: 3 says the name does not exist, while 0 with no
// answers says it has no such records.
QByteArray FakeDnsServer::NxDomainReply(const Query& query) {
    return Echo(query).Rcode(3).Build();
}

QByteArray FakeDnsServer::NoDataReply(const Query& query) {
    return Echo(query).Build();
}

FakeDnsServer::Script FakeDnsServer::Silence() {
    return [](const Query&) { return std::vector<QByteArray>{}; };
}

FakeDnsServer::Script FakeDnsServer::AnswerMx(MxList exchangers) {
    // The list is moved into the lambda, as the script outlives this call. The reply is built anew
    // for each query because its id and question vary.
    return [exchangers = std::move(exchangers)](const Query& query) {
        return std::vector<QByteArray>{MxReply(query, exchangers)};
    };
}

FakeDnsServer::Script FakeDnsServer::AnswerWith(std::function<QByteArray(const Query&)> reply) {
    return [reply = std::move(reply)](const Query& query) {
        return std::vector<QByteArray>{reply(query)};
    };
}
