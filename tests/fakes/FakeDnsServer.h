#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fakedns {

// A name in wire form: labels and the final zero byte ("" is the root, a single zero).
QByteArray EncodeName(const std::string& dotted);
// A compression pointer to an offset of the message.
QByteArray Pointer(std::uint16_t offset);

// Builds a reply datagram piece by piece. The header counts follow what was added unless
// Counts() announces others (to craft lying replies).
class ReplyBuilder {
  public:
    static constexpr std::uint16_t kResponseFlags = 0x8180;  // QR, RD, RA, RCODE 0

    explicit ReplyBuilder(std::uint16_t id, std::uint16_t flags = kResponseFlags);

    ReplyBuilder& Rcode(int rcode);
    ReplyBuilder& Question(const std::string& name, std::uint16_t type = 15,
                           std::uint16_t klass = 1);
    // A record with its owner name already in wire form (so it may use pointers).
    ReplyBuilder& Record(const QByteArray& ownerWire, std::uint16_t type, const QByteArray& data,
                         std::uint32_t ttl = 3600, std::uint16_t klass = 1);
    ReplyBuilder& Mx(const std::string& owner, std::uint16_t preference,
                     const std::string& exchange, std::uint32_t ttl = 3600);
    ReplyBuilder& A(const std::string& owner, std::array<std::uint8_t, 4> address);
    ReplyBuilder& Ptr(const std::string& owner, const std::string& target);
    ReplyBuilder& Counts(int questions, int answers, int authorities = 0, int additionals = 0);

    // Offset the next added byte will have (for pointers into the reply).
    int Size() const { return 12 + static_cast<int>(body_.size()); }
    QByteArray Build() const;

  private:
    std::uint16_t id_;
    std::uint16_t flags_;
    int questions_ = 0;
    int answers_ = 0;
    std::array<int, 4> announced_{-1, -1, -1, -1};
    QByteArray body_;
};

}  // namespace fakedns

// A DNS server on 127.0.0.1 (port chosen by the system, the same for UDP and TCP) that answers
// each query from a script: the script gets the parsed query and returns the messages to send
// back. Over UDP each is a datagram (none = silence); over TCP each goes behind its two-byte
// length on the query's connection, and none closes the connection. Every query received is
// kept for inspection.
class FakeDnsServer : public QObject {
    Q_OBJECT

  public:
    struct Query {
        QByteArray datagram;
        std::uint16_t id = 0;
        std::string name;  // dotted, empty for the root
        std::uint16_t type = 0;
        QHostAddress from;
        std::uint16_t fromPort = 0;
        bool overTcp = false;
    };
    using MxList = std::vector<std::pair<std::uint16_t, std::string>>;
    using Script = std::function<std::vector<QByteArray>(const Query&)>;

    FakeDnsServer();

    std::string Address() const { return "127.0.0.1"; }
    std::uint16_t Port() const { return socket_.localPort(); }
    std::string PortText() const { return std::to_string(Port()); }

    void SetScript(Script script) { script_ = std::move(script); }
    // Answers the queries that come over TCP; without one, TCP queries get the UDP script's.
    void SetTcpScript(Script script) { tcpScript_ = std::move(script); }
    // Stops taking TCP connections (a server that does not offer TCP).
    void CloseTcp() { tcpServer_.close(); }
    const std::vector<Query>& Queries() const { return queries_; }

    // Sends a datagram to the asker of a query, from the server's port or from another one.
    void SendTo(const Query& query, const QByteArray& datagram);
    void SendFromOtherPort(const Query& query, const QByteArray& datagram);
    // ... and from the server's port number on another loopback address (127.0.0.2).
    void SendFromOtherAddress(const Query& query, const QByteArray& datagram);

    // Ready-made answers to a query (its question echoed).
    static QByteArray MxReply(const Query& query, const MxList& exchangers);
    static QByteArray NullMxReply(const Query& query);  // RFC 7505: preference 0, exchange "."
    static QByteArray NxDomainReply(const Query& query);
    static QByteArray NoDataReply(const Query& query);  // the name exists, no MX records

    // Scripts answering every query the same way.
    static Script Silence();
    static Script AnswerMx(MxList exchangers);
    static Script AnswerWith(std::function<QByteArray(const Query&)> reply);

  private:
    void HandleReadyRead();
    void HandleTcpConnection();
    void HandleTcpData(QTcpSocket* connection, QByteArray& pending);

    QUdpSocket socket_;
    QUdpSocket otherSocket_;
    QUdpSocket otherAddressSocket_;
    QTcpServer tcpServer_;
    std::vector<std::unique_ptr<QTcpSocket>> connections_;
    Script script_ = Silence();
    Script tcpScript_;
    std::vector<Query> queries_;
};
