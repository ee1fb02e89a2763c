/*
 * Drives TWSocket through lookups, connecting, sending, receiving, closing and starting TLS
 * against QTcpServer instances on the loopback address. EventLog attaches to the socket's
 * callbacks and keeps names and codes in order of arrival, so the tests can check how often
 * something was reported and what came before it. Some events arrive inside the call that causes
 * them and others once the event loop runs; the checks placed without a WaitUntil in between
 * depend on that difference.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <vector>

#include "platform/TWSocket.h"
#include "support/TestSupport.h"

using testsupport::RunEventLoopFor;
using testsupport::WaitUntil;

namespace {

struct EventLog {
    std::vector<std::pair<std::string, std::uint16_t>> events;
    void Attach(TWSocket& socket) {
        socket.OnDnsLookupDone = Recorder("lookup");
        socket.OnSessionConnected = Recorder("connected");
        socket.OnSessionClosed = Recorder("closed");
        socket.OnDataSent = Recorder("sent");
    }
    TWSocket::TNotifyEvent Recorder(std::string name) {
        // The callback keeps a pointer to this log and its own copy of the name, so a log must not
        // be copied or moved once attached.
        return [this, name](TWSocket*, std::uint16_t code) { events.emplace_back(name, code); };
    }
    std::size_t Count(const std::string& name) const {
        return static_cast<std::size_t>(std::count_if(
            events.begin(), events.end(), [&](const auto& e) { return e.first == name; }));
    }
};

TEST(TWSocket, NumericAddressLookupCompletesAtOnceNameLookupLater) {
    TWSocket socket;
    EventLog log;
    log.Attach(socket);
    socket.DnsLookup("127.0.0.1");
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0], std::make_pair(std::string("lookup"), std::uint16_t(0)));
    EXPECT_EQ(socket.DnsResult(), "127.0.0.1");

    // A name is not answered inside the call, so the count stays at one; the cancel then reports
    // the lookup at once with code 10004.
    socket.DnsLookup("localhost");
    EXPECT_EQ(log.events.size(), 1u);
    socket.CancelDnsLookup();
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[1].second, 10004);
    RunEventLoopFor(100);
    EXPECT_EQ(log.events.size(), 2u) << "a cancelled lookup must not complete again";

    EXPECT_THROW(socket.DnsLookup(""), ESocketException);
}

TEST(TWSocket, BadConnectParametersRaiseWithAnErrorNumber) {
    TWSocket socket;
    socket.Addr = "not an address";
    socket.Port = "25";
    EXPECT_THROW(socket.Connect(), ESocketException);
    EXPECT_NE(socket.LastError(), 0);
    // With a good address the failure now comes from the service name.
    socket.Addr = "127.0.0.1";
    socket.Port = "no-such-service-name";
    EXPECT_THROW(socket.Connect(), ESocketException);
    EXPECT_EQ(socket.State(), wsClosed);
}

TEST(TWSocket, SendsInOrderReportsSentAndClosesOnce) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TWSocket socket;
    EventLog log;
    log.Attach(socket);
    socket.Addr = "127.0.0.1";
    socket.Port = std::to_string(server.serverPort());
    socket.Connect();
    ASSERT_TRUE(WaitUntil([&] { return log.Count("connected") == 1; }));
    EXPECT_EQ(socket.State(), wsConnected);
    ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();

    socket.PutDataInSendBuffer("first ");
    socket.SendStr("second");
    ASSERT_TRUE(WaitUntil([&] { return log.Count("sent") == 1; }));
    // The bytes of both calls form one stream: 6 of "first " and 6 of "second" make the 12 waited
    // for.
    ASSERT_TRUE(WaitUntil([&] { return peer->bytesAvailable() >= 12; }));
    EXPECT_EQ(peer->readAll().toStdString(), "first second");

    peer->write("reply");
    std::string received;
    socket.OnDataAvailable = [&](TWSocket* s, std::uint16_t) {
        char buffer[3];
        // The buffer is smaller than the reply, so it takes repeated calls, such as "rep" and
        // "ly", until Receive returns zero or less.
        for (int n; (n = s->Receive(buffer, sizeof buffer)) > 0;) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
    };
    ASSERT_TRUE(WaitUntil([&] { return received == "reply"; }));

    peer->disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return log.Count("closed") == 1; }));
    // The peer's disconnect has already been reported, so neither call may add a second closed
    // event.
    socket.Abort();
    socket.Close();
    RunEventLoopFor(50);
    EXPECT_EQ(log.Count("closed"), 1u);
    EXPECT_EQ(socket.State(), wsClosed);
}

TEST(TWSocket, RefusedConnectAndAbortWhileConnecting) {
    std::uint16_t closedPort = 0;
    {
        // The probe takes a free port and gives it up at the end of this block, which leaves a
        // port that refuses connections.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    TWSocket socket;
    EventLog log;
    log.Attach(socket);
    socket.Addr = "127.0.0.1";
    socket.Port = std::to_string(closedPort);
    socket.Connect();
    ASSERT_TRUE(WaitUntil([&] { return log.Count("connected") == 1; }));
    // A refusal comes as a connected event with a non-zero code, and without a closed event.
    EXPECT_EQ(log.events.back().second, 10061);
    EXPECT_EQ(log.Count("closed"), 0u);

    socket.Connect();
    socket.Abort();
    EXPECT_EQ(log.Count("closed"), 1u) << "a connection being opened reports its close";
    RunEventLoopFor(50);
    // Still the one from the refused attempt: the aborted one must not report a connection later.
    EXPECT_EQ(log.Count("connected"), 1u);
}

TEST(TWSocket, AddressLiteralsForTheSignOnName) {
    // An IPv4 address mapped into IPv6 is written as plain IPv4, a zone such as %lo is dropped,
    // and a host name or empty text gives an empty literal.
    const std::pair<std::string, std::string> cases[] = {
        {"192.0.2.1", "[192.0.2.1]"},
        {"2001:db8::1", "[IPv6:2001:db8::1]"},
        {"::ffff:192.0.2.1", "[192.0.2.1]"},
        {"fe80::1%lo", "[IPv6:fe80::1]"},
        {"mail.example.org", ""},
        {"", ""},
    };
    for (const auto& [address, literal] : cases) {
        EXPECT_EQ(AddressLiteral(address), literal) << address;
    }
}

// Failures found before any byte of TLS is sent: a misused socket, an unusable CA file.
TEST(TWSocket, StartTlsRefusesWhatCannotBeVerified) {
    TWSocket idle;
    EXPECT_THROW(idle.StartTls("localhost", TlsPolicy{}), ESocketException);
    EXPECT_EQ(idle.LocalAddress(), "");

    QTemporaryDir directory;
    const std::string notPem = directory.filePath("not.pem").toStdString();
    QFile file(QString::fromStdString(notPem));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just text\n");
    file.close();
    const std::string missing = directory.filePath("missing.pem").toStdString();
    for (const std::string& caFile : {missing, notPem}) {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        TWSocket socket;
        EventLog log;
        log.Attach(socket);
        socket.OnTlsDone = log.Recorder("tls");
        socket.Addr = "127.0.0.1";
        socket.Port = std::to_string(server.serverPort());
        socket.Connect();
        ASSERT_TRUE(WaitUntil([&] { return log.Count("connected") == 1; }));
        EXPECT_EQ(socket.LocalAddress(), "127.0.0.1");
        TlsPolicy policy;
        policy.caFile = caFile;
        socket.StartTls("localhost", policy);
        // No event loop runs between StartTls and this check, so the failure must be reported
        // within the call.
        ASSERT_EQ(log.Count("tls"), 1u) << caFile;
        // The TLS failure comes next to last and the close last.
        EXPECT_EQ(log.events[log.events.size() - 2],
                  std::make_pair(std::string("tls"), sockerr::kCertificateRefused));
        EXPECT_EQ(log.events.back().first, "closed");
        EXPECT_NE(socket.LastTlsFailure().reason.find(caFile), std::string::npos)
            << socket.LastTlsFailure().reason;
        EXPECT_FALSE(socket.Encrypted());
        EXPECT_EQ(socket.State(), wsClosed);
    }
}

}  // namespace
