/*
 * Runs TUdpSocket against plain QUdpSocket peers on the loopback address, going from Connect and
 * Send through the data event to Abort, and checks the errors raised for unusable settings. Addr
 * and Port are set as text before Connect. Events arrive while WaitUntil or RunEventLoopFor is
 * running, so a check on received data has to follow one of them.
 */
#include "platform/TUdpSocket.h"
#include "platform/SocketSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <array>

using testsupport::RunEventLoopFor;
using testsupport::WaitUntil;

namespace {

struct Peer {
    // Port 0 lets the system choose a free port, which the tests then read with localPort, so no
    // fixed number can clash.
    Peer() { EXPECT_TRUE(socket.bind(QHostAddress::LocalHost, 0)); }
    QUdpSocket socket;
};

std::span<const std::uint8_t> Bytes(const char* text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

}  // namespace

TEST(TUdpSocket, SendsToTheServerAndReportsEachDatagramWithItsSender) {
    Peer server;
    Peer stranger;
    TUdpSocket socket;
    socket.Addr = "127.0.0.1";
    socket.Port = std::to_string(server.socket.localPort());
    struct Received {
        std::string data;
        QHostAddress from;
        std::uint16_t port;
    };
    std::vector<Received> received;
    socket.OnDataAvailable = [&](TUdpSocket& sender, std::uint16_t errCode) {
        EXPECT_EQ(errCode, 0);
        std::array<std::uint8_t, 4> buffer{};  // smaller than the datagrams: they are cut
        Received one;
        const int count = sender.Receive(buffer, &one.from, &one.port);
        // A fatal assertion leaves only this lambda, not the test; the missing entry then makes
        // the wait for two datagrams fail.
        ASSERT_GE(count, 0);
        one.data.assign(reinterpret_cast<const char*>(buffer.data()), count);
        received.push_back(one);
    };
    EXPECT_EQ(socket.State(), TUdpSocket::TSocketState::wsClosed);
    socket.Connect();
    EXPECT_EQ(socket.State(), TUdpSocket::TSocketState::wsConnected);
    socket.Send(Bytes("query"));

    ASSERT_TRUE(WaitUntil([&] { return server.socket.hasPendingDatagrams(); }));
    const QNetworkDatagram query = server.socket.receiveDatagram();
    EXPECT_EQ(query.data(), "query");
    EXPECT_EQ(query.senderPort(), socket.LocalPort());
    server.socket.writeDatagram("first-reply", query.senderAddress(), query.senderPort());
    stranger.socket.writeDatagram("second", query.senderAddress(), query.senderPort());

    ASSERT_TRUE(WaitUntil([&] { return received.size() == 2; }));
    // What does not fit in the four bytes is lost with its datagram: the next event gives "seco",
    // not the "t-re" left over from "first-reply".
    EXPECT_EQ(received[0].data, "firs");
    EXPECT_EQ(received[0].port, server.socket.localPort());
    EXPECT_EQ(received[1].data, "seco");
    EXPECT_EQ(received[1].port, stranger.socket.localPort());
    EXPECT_TRUE(received[1].from.isEqual(QHostAddress::LocalHost));
}

TEST(TUdpSocket, AbortInsideTheEventDropsEverythingOfTheOldSocket) {
    Peer server;
    TUdpSocket socket;
    socket.Addr = "127.0.0.1";
    socket.Port = std::to_string(server.socket.localPort());
    int events = 0;
    socket.OnDataAvailable = [&](TUdpSocket& sender, std::uint16_t) {
        ++events;
        sender.Abort();
    };
    socket.Connect();
    const std::uint16_t port = socket.LocalPort();
    // The three are written before the event loop runs again, so two more are queued when the
    // handler aborts at the first one.
    for (const char* datagram : {"one", "two", "three"}) {
        server.socket.writeDatagram(datagram, QHostAddress::LocalHost, port);
    }
    ASSERT_TRUE(WaitUntil([&] { return events > 0; }));
    // Gives a leftover notification time to appear, which would raise the count above one.
    RunEventLoopFor(100);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(socket.State(), TUdpSocket::TSocketState::wsClosed);
    EXPECT_EQ(socket.LocalPort(), 0);
}

TEST(TUdpSocket, SetUpErrorsAreRaised) {
    TUdpSocket socket;
    socket.Port = "53";
    try {
        socket.Connect();
        ADD_FAILURE() << "no exception for an empty address";
    } catch (const ESocketException& error) {
        EXPECT_STREQ(error.what(), "Connect: No IP Address Specified");
    }
    socket.Addr = "999.1.1.1";
    EXPECT_THROW(socket.Connect(), ESocketException);
    socket.Addr = "::1";
    socket.Port = "no-such-service-here";
    EXPECT_THROW(socket.Connect(), ESocketException);
    // A socket that never connected refuses to send.
    EXPECT_THROW(socket.Send(Bytes("x")), ESocketException);
    EXPECT_EQ(socket.State(), TUdpSocket::TSocketState::wsClosed);
}
